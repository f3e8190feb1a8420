// SPDX-License-Identifier: Apache-2.0
// Reads what the library appended to its port trace (KVTDMX32_TRACE) since the last look.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace kvt::testing {

class PortTraceReader {
  public:
    explicit PortTraceReader(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The lines written since the previous call, newlines included.
    std::string fresh() {
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        const std::string lines = text.substr(std::min(consumed_, text.size()));
        consumed_ = text.size();
        return lines;
    }

  private:
    std::string path_;
    std::size_t consumed_ = 0;
};

}  // namespace kvt::testing
