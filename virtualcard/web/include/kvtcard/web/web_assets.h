// SPDX-License-Identifier: Apache-2.0
// The page's files, built into the program (embed_files.cmake).
#pragma once

#include <string_view>

namespace kvt::web {

struct WebAsset {
    std::string_view name;  // "/", "/page.js", ...; "forbidden" for the page without its token
    std::string_view contentType;
    std::string_view body;
};

// nullptr when there is no such file.
const WebAsset* findWebAsset(std::string_view name);

}  // namespace kvt::web
