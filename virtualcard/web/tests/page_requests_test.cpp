// SPDX-License-Identifier: Apache-2.0
// The page's answer to each kind of request, good and bad, and what reached the card.
#include "kvtcard/web/page_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_web_card.h"

namespace kvt::web {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kCookie =
    "kvtcard-0x100=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kHost = "127.0.0.1:8256";
constexpr const char* kOrigin = "http://127.0.0.1:8256";

PageSecurity loopbackSecurity() {
    PageSecurity security;
    security.token = kToken;
    security.port = 8256;
    security.cookieName = "kvtcard-0x100";
    security.hostNames = {"lichtpult"};
    return security;
}

struct Header {
    std::string name, value;
};

Request makeRequest(http::verb method, std::string target, std::vector<Header> headers,
                    std::string body = {}) {
    Request request(method, target, 11);
    for (const auto& h : headers) request.set(h.name, h.value);
    request.body() = std::move(body);
    request.prepare_payload();
    return request;
}

// A change as the page sends it: its own Host and Origin, the cookie, a JSON body.
std::vector<Header> fromPage() {
    return {{"Host", kHost},
            {"Origin", kOrigin},
            {"Cookie", kCookie},
            {"Content-Type", "application/json"}};
}

std::vector<Header> with(std::vector<Header> headers, const std::string& name,
                         const std::string& value) {
    std::erase_if(headers, [&](const Header& h) { return h.name == name; });
    if (!value.empty()) headers.push_back({name, value});
    return headers;
}

struct Case {
    const char* what;
    http::verb method;
    std::string target;
    std::vector<Header> headers;
    std::string body;
    unsigned status;
    std::vector<std::string> actions;  // what reached the card
};

class PageRequestsTable : public ::testing::TestWithParam<Case> {};

TEST_P(PageRequestsTable, AnswersAndTouchesTheCardOnlyWhenAllowed) {
    const Case& c = GetParam();
    testing::RecordingWebCard card;
    std::vector<std::string> said;
    PageRequests requests(card, loopbackSecurity(),
                          [&](const std::string& s) { said.push_back(s); });
    const PageAnswer answer = requests.answer(makeRequest(c.method, c.target, c.headers, c.body));
    EXPECT_EQ(answer.response.result_int(), c.status) << answer.response.body();
    EXPECT_EQ(card.actions, c.actions);
    // Every change is said on the card's output; nothing else is.
    EXPECT_EQ(said.size(), c.actions.size());
    if (c.status >= 400 && c.target.starts_with("/api/")) {
        EXPECT_EQ(answer.response[http::field::content_type], "application/json");
        EXPECT_TRUE(Json::parse(answer.response.body()).contains("error"));
    }
}

const std::vector<Header> kGetWithCookie = {{"Host", kHost}, {"Cookie", kCookie}};

INSTANTIATE_TEST_SUITE_P(
    Requests, PageRequestsTable,
    ::testing::Values(
        // What the page and a program may do.
        Case{"page", http::verb::get, "/", kGetWithCookie, "", 200, {}},
        Case{"script", http::verb::get, "/page.js", kGetWithCookie, "", 200, {}},
        Case{"state", http::verb::get, "/api/state", kGetWithCookie, "", 200, {}},
        Case{"one slot", http::verb::get, "/api/slots/7", kGetWithCookie, "", 200, {}},
        Case{"set one",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":1,"value":127})",
             200,
             {"set 1 127"}},
        Case{"set by path",
             http::verb::put,
             "/api/slots/512",
             fromPage(),
             R"({"value":9})",
             200,
             {"set 512 9"}},
        Case{"set many",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"first":510,"values":[1,2,3]})",
             200,
             {"set 510 1 2 3"}},
        Case{"blackout", http::verb::post, "/api/blackout", fromPage(), "{}", 200, {"blackout"}},
        Case{"start", http::verb::post, "/api/start", fromPage(), "{}", 200, {"start"}},
        Case{"stop", http::verb::post, "/api/stop", fromPage(), "{}", 200, {"stop"}},
        Case{"localhost",
             http::verb::post,
             "/api/start",
             with(with(fromPage(), "Host", "localhost:8256"), "Origin", "http://localhost:8256"),
             "{}",
             200,
             {"start"}},
        Case{"program with the token header, no Origin",
             http::verb::post,
             "/api/stop",
             {{"Host", kHost}, {"X-Kvtcard-Token", kToken}, {"Content-Type", "application/json"}},
             "{}",
             200,
             {"stop"}},
        // No secret, a wrong one, or one for another base.
        Case{"page without token", http::verb::get, "/", {{"Host", kHost}}, "", 403, {}},
        Case{"api without token", http::verb::get, "/api/state", {{"Host", kHost}}, "", 403, {}},
        Case{"wrong token",
             http::verb::post,
             "/api/start",
             with(fromPage(), "Cookie", std::string("kvtcard-0x100=") + std::string(64, '0')),
             "{}",
             403,
             {}},
        Case{"another base's cookie",
             http::verb::post,
             "/api/start",
             with(fromPage(), "Cookie", std::string("kvtcard-0x120=") + kToken),
             "{}",
             403,
             {}},
        Case{"wrong token in the address",
             http::verb::get,
             "/?token=00",
             {{"Host", kHost}},
             "",
             403,
             {}},
        // Other sites in the same browser.
        Case{"wrong Host (a name that resolves here)",
             http::verb::post,
             "/api/start",
             with(fromPage(), "Host", "evil.example:8256"),
             "{}",
             403,
             {}},
        Case{"wrong port in Host",
             http::verb::get,
             "/",
             with(kGetWithCookie, "Host", "127.0.0.1:80"),
             "",
             403,
             {}},
        Case{"no Host", http::verb::get, "/", {{"Cookie", kCookie}}, "", 403, {}},
        Case{"wrong Origin",
             http::verb::put,
             "/api/slots",
             with(fromPage(), "Origin", "http://127.0.0.1:8000"),
             R"({"channel":1,"value":255})",
             403,
             {}},
        Case{"no Origin with the cookie alone",
             http::verb::post,
             "/api/blackout",
             with(fromPage(), "Origin", ""),
             "{}",
             403,
             {}},
        Case{"form post (no JSON)",
             http::verb::post,
             "/api/blackout",
             with(fromPage(), "Content-Type", "application/x-www-form-urlencoded"),
             "a=1",
             415,
             {}},
        Case{"WebSocket from another site",
             http::verb::get,
             "/ws",
             {{"Host", kHost},
              {"Cookie", kCookie},
              {"Origin", "http://127.0.0.1:8000"},
              {"Connection", "Upgrade"},
              {"Upgrade", "websocket"},
              {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
              {"Sec-WebSocket-Version", "13"}},
             "",
             403,
             {}},
        // Wrong methods and places.
        Case{"change by GET", http::verb::get, "/api/start", kGetWithCookie, "", 405, {}},
        Case{"state by POST", http::verb::post, "/api/state", fromPage(), "{}", 405, {}},
        Case{"page by DELETE", http::verb::delete_, "/", kGetWithCookie, "", 405, {}},
        Case{"no such page", http::verb::get, "/etc/passwd", kGetWithCookie, "", 404, {}},
        Case{"no such channel", http::verb::get, "/api/slots/513", kGetWithCookie, "", 404, {}},
        // Bodies that are no change.
        Case{"bad JSON", http::verb::put, "/api/slots", fromPage(), R"({"channel":1,)", 400, {}},
        Case{"JSON but no object", http::verb::post, "/api/start", fromPage(), "[]", 400, {}},
        Case{"empty body", http::verb::post, "/api/start", fromPage(), "", 400, {}},
        Case{"channel 0",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":0,"value":1})",
             422,
             {}},
        Case{"channel 513",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":513,"value":1})",
             422,
             {}},
        Case{"value 256",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":1,"value":256})",
             422,
             {}},
        Case{"value -1",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":1,"value":-1})",
             422,
             {}},
        Case{"value 1.5",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":1,"value":1.5})",
             422,
             {}},
        Case{"value as text",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"channel":1,"value":"255"})",
             422,
             {}},
        Case{"past channel 512",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"first":511,"values":[1,2,3]})",
             422,
             {}},
        Case{"one bad value among many",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"first":1,"values":[1,300,3]})",
             422,
             {}},
        Case{"no values",
             http::verb::put,
             "/api/slots",
             fromPage(),
             R"({"first":1,"values":[]})",
             422,
             {}},
        Case{"neither form", http::verb::put, "/api/slots", fromPage(), R"({"slot":1})", 422, {}}),
    [](const auto& param) {
        std::string name;
        for (char ch : std::string(param.param.what)) name += std::isalnum(ch) ? ch : '_';
        return name;
    });

TEST(PageRequests, TokenInTheAddressBecomesACookieAndLeavesTheAddressBar) {
    testing::RecordingWebCard card;
    PageRequests requests(card, loopbackSecurity(), [](const std::string&) {});
    const auto answer = requests.answer(
        makeRequest(http::verb::get, std::string("/?token=") + kToken, {{"Host", kHost}}));
    ASSERT_EQ(answer.response.result_int(), 200);
    const std::string cookie(answer.response[http::field::set_cookie]);
    EXPECT_EQ(cookie, std::string(kCookie) + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_NE(answer.response.body().find("url=/\""), std::string::npos);
}

TEST(PageRequests, PageMayNotBeFramedByOtherSites) {
    testing::RecordingWebCard card;
    PageRequests requests(card, loopbackSecurity(), [](const std::string&) {});
    const auto answer = requests.answer(makeRequest(http::verb::get, "/", kGetWithCookie));
    EXPECT_EQ(answer.response["X-Frame-Options"], "DENY");
    EXPECT_NE(
        std::string(answer.response["Content-Security-Policy"]).find("frame-ancestors 'none'"),
        std::string::npos);
}

TEST(PageRequests, WebSocketOfTheOwnPageIsTakenOver) {
    testing::RecordingWebCard card;
    PageRequests requests(card, loopbackSecurity(), [](const std::string&) {});
    const auto answer =
        requests.answer(makeRequest(http::verb::get, "/ws",
                                    {{"Host", kHost},
                                     {"Cookie", kCookie},
                                     {"Origin", kOrigin},
                                     {"Connection", "Upgrade"},
                                     {"Upgrade", "websocket"},
                                     {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                     {"Sec-WebSocket-Version", "13"}}));
    EXPECT_TRUE(answer.upgrade);
}

TEST(PageRequests, OnTheNetworkThePasswordIsAskedBesideTheToken) {
    testing::RecordingWebCard card;
    PageSecurity security = loopbackSecurity();
    security.address = "0.0.0.0";
    security.password = "Bühne 3";
    PageRequests requests(card, security, [](const std::string&) {});
    const std::vector<Header> lan = {{"Host", "192.168.1.20:8256"}, {"Cookie", kCookie}};
    EXPECT_EQ(
        requests.answer(makeRequest(http::verb::get, "/api/state", lan)).response.result_int(),
        401);
    // "licht:Bühne 3" and "licht:falsch" in base64.
    const auto right = with(lan, "Authorization", "Basic bGljaHQ6QsO8aG5lIDM=");
    const auto wrong = with(lan, "Authorization", "Basic bGljaHQ6ZmFsc2No");
    EXPECT_EQ(
        requests.answer(makeRequest(http::verb::get, "/api/state", right)).response.result_int(),
        200);
    EXPECT_EQ(
        requests.answer(makeRequest(http::verb::get, "/api/state", wrong)).response.result_int(),
        401);
    // The machine's own name is its own; another name is not.
    EXPECT_EQ(requests
                  .answer(makeRequest(http::verb::get, "/api/state",
                                      with(right, "Host", "lichtpult:8256")))
                  .response.result_int(),
              200);
    EXPECT_EQ(requests
                  .answer(makeRequest(http::verb::get, "/api/state",
                                      with(right, "Host", "evil.example:8256")))
                  .response.result_int(),
              403);
}

TEST(PageRequests, MalformedRequestsAreSaidOnce) {
    testing::RecordingWebCard card;
    std::vector<std::string> said;
    PageRequests requests(card, loopbackSecurity(),
                          [&](const std::string& s) { said.push_back(s); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            requests.malformed(http::status::bad_request, "bad method", "127.0.0.1").result_int(),
            400);
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("127.0.0.1"), std::string::npos);
}

// The settings panel: only the card's own page with its token saves, as every change; what the
// card refuses comes back beside its field, a file that cannot be written as the machine's fault.
struct SettingsCase {
    const char* what;
    std::vector<Header> headers;
    std::string body;
    unsigned status;
    bool saved;
};

const std::string kSettingsBody =
    R"({"sacnUniverse":"1","sacnTo":"10.0.0.2","artnetBroadcast":false})";

const SettingsCase kSettingsCases[] = {
    {"FromThePage", fromPage(), kSettingsBody, 200, true},
    {"NoToken", with(fromPage(), "Cookie", ""), kSettingsBody, 403, false},
    {"WrongToken", with(fromPage(), "Cookie", "kvtcard-0x100=00"), kSettingsBody, 403, false},
    {"AnotherSite", with(fromPage(), "Origin", "http://evil.example"), kSettingsBody, 403, false},
    {"CookieWithoutOrigin", with(fromPage(), "Origin", ""), kSettingsBody, 403, false},
    {"AnotherHost", with(fromPage(), "Host", "evil.example:8256"), kSettingsBody, 403, false},
    {"FormType", with(fromPage(), "Content-Type", "text/plain"), kSettingsBody, 415, false},
    {"ProgramWithTheHeader", with(with(fromPage(), "Origin", ""), "X-Kvtcard-Token", kToken),
     kSettingsBody, 200, true},
    {"NotJson", fromPage(), "sacn=1", 400, false},
    {"FieldNoText", fromPage(), R"({"sacnTo":["10.0.0.2"]})", 422, false},
};

class PageSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PageSettings, SavedOnlyFromTheCardsOwnPage) {
    const SettingsCase& c = GetParam();
    testing::RecordingWebCard card;
    testing::RecordingCardSettings settings;
    std::vector<std::string> said;
    PageRequests requests(
        card, loopbackSecurity(), [&](const std::string& s) { said.push_back(s); }, &settings);
    const PageAnswer answer =
        requests.answer(makeRequest(http::verb::post, "/api/settings", c.headers, c.body));
    EXPECT_EQ(answer.response.result_int(), c.status) << answer.response.body();
    EXPECT_EQ(settings.saved.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(said.size(), c.saved ? 1u : 0u);
    if (c.saved) {
        EXPECT_EQ(settings.saved[0].sacnTo, "10.0.0.2");
        EXPECT_EQ(Json::parse(answer.response.body())["settings"]["sacnTo"], "10.0.0.2");
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, PageSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& c) { return std::string(c.param.what); });

TEST(PageSettingsShown, GetGivesTheFieldsTheFileAndTheDefaultName) {
    testing::RecordingWebCard card;
    testing::RecordingCardSettings settings;
    PageRequests requests(
        card, loopbackSecurity(), [](const std::string&) {}, &settings);
    const PageAnswer answer = requests.answer(
        makeRequest(http::verb::get, "/api/settings", {{"Host", kHost}, {"Cookie", kCookie}}));
    ASSERT_EQ(answer.response.result_int(), 200u);
    const Json body = Json::parse(answer.response.body());
    EXPECT_EQ(body["settings"]["sacnUniverse"], "1");
    EXPECT_EQ(body["settings"]["artnetBroadcast"], false);
    EXPECT_EQ(body["file"], "/home/u/.config/kvtcard/0x100.conf");
    EXPECT_EQ(body["defaultName"], "KVT-Karte");
    const PageAnswer without =
        requests.answer(makeRequest(http::verb::get, "/api/settings", {{"Host", kHost}}));
    EXPECT_EQ(without.response.result_int(), 403u);
}

TEST(PageSettingsRefused, BadValueBesideItsFieldAndUnwritableFileAsSuch) {
    testing::RecordingWebCard card;
    testing::RecordingCardSettings settings;
    std::vector<std::string> said;
    PageRequests requests(
        card, loopbackSecurity(), [&](const std::string& s) { said.push_back(s); }, &settings);
    using Why = SettingsRefusal::Why;
    for (const auto& [why, code] :
         {std::pair{Why::BadValue, 422u}, std::pair{Why::FileNotWritten, 500u},
          std::pair{Why::OutputsNotMade, 500u}}) {
        settings.refusal =
            SettingsRefusal{why, why == Why::BadValue ? "sacnUniverse" : "", "the card's words"};
        const PageAnswer answer = requests.answer(
            makeRequest(http::verb::post, "/api/settings", fromPage(), kSettingsBody));
        EXPECT_EQ(answer.response.result_int(), code);
        const Json body = Json::parse(answer.response.body());
        EXPECT_EQ(body["error"], "the card's words");
        EXPECT_EQ(body["field"], why == Why::BadValue ? "sacnUniverse" : "");
    }
    EXPECT_TRUE(said.empty()) << "a refusal changed nothing, so the card says nothing";
}

TEST(PageSettingsAbsent, APageWithoutSettingsHasNoSuchPart) {
    testing::RecordingWebCard card;
    PageRequests requests(card, loopbackSecurity(), [](const std::string&) {});
    const PageAnswer answer =
        requests.answer(makeRequest(http::verb::post, "/api/settings", fromPage(), kSettingsBody));
    EXPECT_EQ(answer.response.result_int(), 404u);
}

}  // namespace
}  // namespace kvt::web
