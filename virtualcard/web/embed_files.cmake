# SPDX-License-Identifier: Apache-2.0
# Turns the page's files into a C++ source of byte arrays, so the program carries its page and
# finds no file at run time:
#   cmake -DOUTPUT=web_assets.cpp -DFILES="a.html|b.js" -DNAMES="/|/b.js" -P embed_files.cmake
string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" NAMES "${NAMES}")
list(LENGTH FILES count)
math(EXPR last "${count} - 1")
set(arrays "")
set(table "")
foreach(i RANGE ${last})
    list(GET FILES ${i} file)
    list(GET NAMES ${i} name)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char kFile${i}[] = {${bytes}0};\n")
    if(file MATCHES "\\.html$")
        set(type "text/html; charset=utf-8")
    elseif(file MATCHES "\\.css$")
        set(type "text/css; charset=utf-8")
    elseif(file MATCHES "\\.js$")
        set(type "text/javascript; charset=utf-8")
    elseif(file MATCHES "\\.svg$")
        set(type "image/svg+xml")
    else()
        set(type "application/octet-stream")
    endif()
    string(APPEND table
        "    {\"${name}\", \"${type}\", {reinterpret_cast<const char*>(kFile${i}), ${size}}},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Made by virtualcard/web/embed_files.cmake from virtualcard/web/page: do not edit.
#include \"kvtcard/web/web_assets.h\"

namespace kvt::web {
namespace {
${arrays}
const WebAsset kAssets[] = {
${table}};
}  // namespace

const WebAsset* findWebAsset(std::string_view name) {
    for (const WebAsset& asset : kAssets) {
        if (asset.name == name) return &asset;
    }
    return nullptr;
}

}  // namespace kvt::web
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
