// SPDX-License-Identifier: Apache-2.0
// The card's page for the life of `kvtcard run`: its server, its secret and its ticket file.
#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"
#include "kvtcard/web/page_server.h"
#include "output_settings.h"

namespace kvt {

class CardPage {
  public:
    // The page as the options ask, said on stderr. nullptr when it is off or cannot be served,
    // which never keeps the card from running. Its settings panel restarts the outputs with
    // `restart` and saves them in the card's configuration file.
    static std::unique_ptr<CardPage> open(const RunOptions& options, CardPlug& plug,
                                          const OutputStage& stage, OutputsRestart restart);
    ~CardPage();
    CardPage(const CardPage&) = delete;
    CardPage& operator=(const CardPage&) = delete;

  private:
    CardPage() = default;

    std::unique_ptr<web::WebCard> card_;
    std::unique_ptr<web::CardSettings> settings_;
    std::unique_ptr<web::PageRequests> requests_;
    std::unique_ptr<web::PageServer> server_;  // stops before the requests and the card go
    CardPlug* plug_ = nullptr;                 // outlives the page
    std::string ticketPath_;
    std::string token_;
};

}  // namespace kvt
