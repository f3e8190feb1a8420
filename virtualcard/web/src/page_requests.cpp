// SPDX-License-Identifier: Apache-2.0
// The page's answers: Host, token, password and Origin first, then the files and the API.
#include "kvtcard/web/page_requests.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <chrono>

#include "kvt/parse_number.h"
#include "kvtcard/card_actions.h"
#include "kvtcard/web/web_access.h"
#include "kvtcard/web/web_assets.h"

namespace kvt::web {
namespace {

using status = http::status;

// Equal but for the case of ASCII letters, as host names, origins and the "Basic" scheme are
// compared. The casts matter: tolower is undefined for a negative char.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A secret's comparison takes as long for every wrong guess of its length.
bool sameSecret(std::string_view given, std::string_view secret) {
    // Only the length can end the comparison early; the token's length of 64 is no secret.
    if (given.size() != secret.size()) return false;
    unsigned char differ = 0;
    // Gathers the differing bits of every byte and does not stop at the first difference, so the
    // time does not tell how many leading characters were right.
    for (std::size_t i = 0; i < given.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return differ == 0;
}

// A missing header and an empty one both give an empty view. The view points into the request and
// must not outlive it.
std::string_view headerValue(const Request& request, std::string_view name) {
    const auto it = request.find(boost::beast::string_view(name.data(), name.size()));
    if (it == request.end()) return {};
    const auto value = it->value();
    return {value.data(), value.size()};
}

std::string_view headerValue(const Request& request, http::field name) {
    const auto it = request.find(name);
    if (it == request.end()) return {};
    const auto value = it->value();
    return {value.data(), value.size()};
}

// Finds the value of the first cookie with exactly this name: in "a=1; kvtcard-0x100=ab" the name
// "kvtcard-0x100" gives "ab". The result is a view into the header.
std::optional<std::string_view> cookie(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const auto end = cookies.find(';');
        std::string_view pair = cookies.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // The size test comes first so that the character after the name exists; asking for '='
        // there keeps a longer name with the same beginning from matching.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        // The last pair has no separator. Going on would add 1 to npos, which gives 0, and the
        // same pair would be read for ever.
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// Works as cookie() does, with '&' between the pairs. The value is returned as it stands, without
// percent-decoding; a token of hex digits needs none.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// The password of a "Basic" Authorization header; any user name goes.
std::optional<std::string> basicPassword(std::string_view authorization) {
    constexpr std::string_view scheme = "Basic ";
    if (authorization.size() <= scheme.size() ||
        !sameText(authorization.substr(0, scheme.size()), scheme))
        return std::nullopt;
    const std::string_view coded = authorization.substr(scheme.size());
    // Bounds the work and memory that one header can ask for before anything is decoded.
    if (coded.size() > 1024) return std::nullopt;
    std::string plain(boost::beast::detail::base64::decoded_size(coded.size()), '\0');
    const auto [written, read] =
        boost::beast::detail::base64::decode(plain.data(), coded.data(), coded.size());
    // It stops at the padding or at the first character that is none of base64's.
    if (coded.substr(read).find_first_not_of('=') != std::string_view::npos) return std::nullopt;
    plain.resize(written);
    // The first colon ends the user name, so a password may hold colons itself: "user:a:b" gives
    // "a:b".
    const auto colon = plain.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return plain.substr(colon + 1);
}

Response answerOf(const Request& request, status code, std::string_view type, std::string body) {
    Response response(code, request.version());
    response.set(http::field::server, "kvtcard");
    response.set(http::field::content_type, type);
    // Answers show the card's state of the moment or need the token, so no cache may keep them.
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Sets the length headers from the body, so it must come after the body is in place.
    response.prepare_payload();
    return response;
}

Response jsonAnswer(const Request& request, const Json& body, status code = status::ok) {
    return answerOf(request, code, "application/json", body.dump());
}

Response errorOf(const Request& request, status code, std::string_view message) {
    return jsonError(code, message, request.version(), request.keep_alive());
}

// A 405 answer has to name the methods that would do, hence the Allow header.
Response notAllowed(const Request& request, std::string_view allow) {
    auto response =
        errorOf(request, status::method_not_allowed,
                "method " + std::string(request.method_string()) + " is not allowed here");
    response.set(http::field::allow, allow);
    return response;
}

// An integer of a JSON body within lo..hi.
std::optional<int> integerIn(const Json& value, int lo, int hi) {
    // Takes JSON integers only: 5.0, true and "5" are refused. The range is checked in 64 bits
    // before narrowing, so 4294967297 is refused and does not turn into 1.
    if (!value.is_number_integer()) return std::nullopt;
    const auto n = value.get<std::int64_t>();
    if (n < lo || n > hi) return std::nullopt;
    return static_cast<int>(n);
}

std::string valuesText(std::span<const std::uint8_t> values) {
    std::string text;
    // At most 16 values are written out, so that setting all 512 channels still makes a short
    // line; the mark after them tells that more followed.
    for (std::size_t i = 0; i < values.size() && i < 16; ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(values[i]);
    }
    if (values.size() > 16) text += " …";
    return text;
}

// The panel's fields as JSON, each by the name the page gives its field.
struct SettingsField {
    const char* name;
    // A pointer to the member, so one table serves both directions: settingsJson reads through it
    // and settingsOf writes through it. A text field added to the table reaches both.
    std::string OutputSettings::*text;
};
constexpr SettingsField kSettingsFields[] = {
    {"sacnUniverse", &OutputSettings::sacnUniverse},     {"sacnTo", &OutputSettings::sacnTo},
    {"sacnPriority", &OutputSettings::sacnPriority},     {"sacnName", &OutputSettings::sacnName},
    {"artnetUniverse", &OutputSettings::artnetUniverse}, {"artnetTo", &OutputSettings::artnetTo},
};

Json settingsJson(const SettingsView& view) {
    Json fields = Json::object();
    for (const auto& field : kSettingsFields) fields[field.name] = view.settings.*field.text;
    // The one field that is no text, so it stands outside the table here and in settingsOf.
    fields["artnetBroadcast"] = view.settings.artnetBroadcast;
    return {{"settings", fields}, {"file", view.file}, {"defaultName", view.defaultName}};
}

// The fields a body gives; a missing one is "" (off). nullopt with the field that is no text.
std::optional<OutputSettings> settingsOf(const Json& body, std::string& wrong) {
    OutputSettings settings;
    for (const auto& field : kSettingsFields) {
        if (!body.contains(field.name)) continue;
        const Json& value = body[field.name];
        if (value.is_string()) {
            settings.*field.text = value.get<std::string>();
        } else if (value.is_number_integer()) {
            // A number is kept as its decimal text, 5 as "5", since the settings hold text. A
            // fraction such as 1.5 is refused below.
            settings.*field.text = std::to_string(value.get<std::int64_t>());
        } else {
            wrong = field.name;
            return std::nullopt;
        }
    }
    if (body.contains("artnetBroadcast")) {
        // Only true and false will do; the text "true" is refused.
        if (!body["artnetBroadcast"].is_boolean()) {
            wrong = "artnetBroadcast";
            return std::nullopt;
        }
        settings.artnetBroadcast = body["artnetBroadcast"].get<bool>();
    }
    return settings;
}

}  // namespace

// Takes the version and keep-alive as plain values and not from a Request, because malformed()
// answers where no request could be read.
Response jsonError(http::status code, std::string_view message, unsigned version, bool keepAlive) {
    Response response(code, version);
    response.set(http::field::server, "kvtcard");
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keepAlive);
    response.body() = Json{{"error", std::string(message)}}.dump();
    response.prepare_payload();
    return response;
}

// The card and the settings are kept by reference and pointer, so both must outlive this object;
// the security data and the output function are its own.
PageRequests::PageRequests(WebCard& card, PageSecurity security, Say say, CardSettings* settings)
    : card_(card), settings_(settings), security_(std::move(security)), say_(std::move(say)) {}

bool PageRequests::hostIsOwn(std::string_view host) const {
    // A browser names the port whenever it is not 80; the card never listens there by default.
    const auto colon = host.rfind(':');
    // A host without a port is refused, even where 80 would be meant.
    if (colon == std::string_view::npos) return false;
    // Compared with the port last given to listeningAt(), so until the server has reported the
    // port it really got, requests naming that port can fail here.
    const auto port = parseNumber(host.substr(colon + 1), 1, 65535);
    if (!port || *port != security_.port) return false;
    const std::string_view name = host.substr(0, colon);
    // Another site's name that resolves to this machine (DNS rebinding) is none of these.
    if (sameText(name, "localhost"))
        return isLoopbackAddress(security_.address) || security_.address == "0.0.0.0";
    // These names count whatever address the page listens on.
    for (const auto& own : security_.hostNames) {
        if (sameText(name, own)) return true;
    }
    // On every interface any address of the machine is its own: an address is no site's name.
    if (security_.address == "0.0.0.0") return parseWebListen(std::string(name) + ":1").ok();
    return name == security_.address;
}

// Checks the token before the password, so a caller without the token is not asked for one.
// byHeader is set on every path; api() needs it to tell a program from a browser.
PageRequests::Access PageRequests::access(const Request& request, bool& byHeader) const {
    const auto header = headerValue(request, kTokenHeader);
    const auto fromCookie = cookie(headerValue(request, http::field::cookie), security_.cookieName);
    byHeader = !header.empty() && sameSecret(header, security_.token);
    // Either carrier is enough: a wrong header beside a right cookie still gets in, but then
    // byHeader stays false.
    const bool token = byHeader || (fromCookie && sameSecret(*fromCookie, security_.token));
    if (!token) return Access::NoToken;
    // The password comes on top of the token and does not replace it.
    if (security_.password) {
        const auto given = basicPassword(headerValue(request, http::field::authorization));
        if (!given || !sameSecret(*given, *security_.password)) return Access::NoPassword;
    }
    return Access::Granted;
}

Response PageRequests::forbidden(const Request& request, Access why) {
    if (why == Access::NoPassword) {
        auto response =
            errorOf(request, status::unauthorized, "the card's page needs its password");
        // This header is what makes a browser ask its user for the password and repeat the request
        // with it.
        response.set(http::field::www_authenticate, "Basic realm=\"kvtcard\", charset=\"UTF-8\"");
        return response;
    }
    const std::string_view target(request.target().data(), request.target().size());
    // A program calling the API gets an error it can parse; any other path gets a page for people
    // to read.
    if (target.starts_with("/api/")) {
        return errorOf(request, status::forbidden,
                       "no token: open the page with \"kvtcard open\", or send the token from "
                       "\"kvtcard open --print\" in the X-Kvtcard-Token header");
    }
    // Used below without a test for nullptr, so the built-in files must include this name, and
    // "enter" for the token address as well.
    const WebAsset* page = findWebAsset("forbidden");
    auto response =
        answerOf(request, status::forbidden, page->contentType, std::string(page->body));
    // The page may load nothing and run no script; only its inline styles work.
    response.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    return response;
}

// The order is part of the protection: first the Host, then the address with a token, then token
// and password, and only then the path. A caller who is not let in learns nothing about which
// paths exist.
PageAnswer PageRequests::answer(const Request& request) {
    const std::string_view host = headerValue(request, http::field::host);
    if (!hostIsOwn(host)) {
        return {
            errorOf(request, status::forbidden, "the Host header must name the card's own address"),
            false};
    }
    const std::string_view target(request.target().data(), request.target().size());
    // Splits "/?token=ab" into the path "/" and the query "token=ab".
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    // Without the test a missing '?' would give npos + 1 = 0, and the whole target would count as
    // the query.
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    // The address that `kvtcard open` gives: its token becomes a cookie, and the address bar
    // loses it at once.
    if (path == "/" && request.method() == http::verb::get) {
        // A "/" without a token in its query goes on to the ordinary check below, where the cookie
        // counts.
        if (const auto token = queryValue(query, "token")) {
            // A wrong token is refused here even when the browser also holds a valid cookie.
            if (!sameSecret(*token, security_.token))
                return {forbidden(request, Access::NoToken), false};
            // The password is asked before the cookie is handed out. The browser then repeats the
            // same address, token included, and arrives here again.
            if (security_.password) {
                const auto given = basicPassword(headerValue(request, http::field::authorization));
                if (!given || !sameSecret(*given, *security_.password))
                    return {forbidden(request, Access::NoPassword), false};
            }
            // A page of its own that goes on to "/", not a redirect: the cookie is SameSite=Strict,
            // and a redirect at the end of a navigation that began elsewhere (the file that
            // `kvtcard open` hands the browser) would not carry it.
            const WebAsset* enter = findWebAsset("enter");
            auto response =
                answerOf(request, status::ok, enter->contentType, std::string(enter->body));
            // HttpOnly keeps the token from scripts in the page; Path=/ sends it with the files,
            // the API and the WebSocket alike.
            response.set(http::field::set_cookie, security_.cookieName + "=" + security_.token +
                                                      "; Path=/; HttpOnly; SameSite=Strict");
            // The address of this page still holds the token; without this header it could travel
            // on as the Referer of the next request.
            response.set("Referrer-Policy", "no-referrer");
            response.set("Content-Security-Policy", "default-src 'none'");
            return {std::move(response), false};
        }
    }

    bool byHeader = false;
    const Access granted = access(request, byHeader);
    if (granted != Access::Granted) return {forbidden(request, granted), false};

    if (path == "/ws") {
        if (request.method() != http::verb::get) return {notAllowed(request, "GET"), false};
        // is_upgrade looks for the HTTP version and the Connection and Upgrade headers of a
        // handshake, so a plain GET of /ws gets an error and is not handed over.
        if (!boost::beast::websocket::is_upgrade(request))
            return {errorOf(request, status::bad_request, "/ws is the page's WebSocket"), false};
        const std::string_view origin = headerValue(request, http::field::origin);
        // Browsers let a page of any site open a WebSocket here, so the Origin must be checked by
        // the card. A missing Origin is refused too, also for a program that sent the token in its
        // header.
        if (!sameText(origin, "http://" + std::string(host)))
            return {errorOf(request, status::forbidden,
                            "the WebSocket must come from the card's own page"),
                    false};
        // The response is left blank, for the flag tells the server to do the handshake.
        return {Response{}, true};
    }
    if (path.starts_with("/api/")) return {api(request, byHeader), false};
    // A fixed list, not a search among all built-in files, so "enter" and "forbidden" cannot be
    // asked for by name.
    if (path == "/" || path == "/page.css" || path == "/page.js" || path == "/favicon.svg") {
        if (request.method() != http::verb::get) return {notAllowed(request, "GET"), false};
        return {page(request, path), false};
    }
    return {errorOf(request, status::not_found, "no such page"), false};
}

Response PageRequests::page(const Request& request, std::string_view name) {
    const WebAsset* asset = findWebAsset(name);
    if (asset == nullptr) return errorOf(request, status::not_found, "no such page");
    auto response = answerOf(request, status::ok, asset->contentType, std::string(asset->body));
    // These rules belong to the document; the style sheet, script and icon it loads fall under
    // them.
    if (name == "/") {
        // Nothing but its own files and its own WebSocket; never in another site's frame.
        response.set("Content-Security-Policy",
                     "default-src 'self'; connect-src 'self'; frame-ancestors 'none'");
        response.set("X-Frame-Options", "DENY");
        response.set("Referrer-Policy", "no-referrer");
    }
    return response;
}

// One moment serves both the look and the rate. The rate is shared by every caller of this method,
// GET /api/state and newly opened WebSockets alike, and is separate from a CardViewTracker's own.
Json PageRequests::stateNow() {
    const auto now = std::chrono::steady_clock::now();
    const CardSnapshot& s = card_.look(now);
    return cardStateJson(s, rate_.update(s.frames, now));
}

// Settles the part of the API first, then the channel, then reading; whatever is left must be an
// allowed change that passes the checks of origin, type and body before change() or saveSettings()
// sees it.
Response PageRequests::api(const Request& request, bool byHeader) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const bool isState = path == "/api/state";
    const bool isSlots = path == "/api/slots";
    const bool isSlot = path.starts_with("/api/slots/");
    const bool isAction = path == "/api/blackout" || path == "/api/start" || path == "/api/stop";
    // On a page without settings the path counts as unknown and gets 404, not 405.
    const bool isSettings = path == "/api/settings" && settings_ != nullptr;
    if (!isState && !isSlots && !isSlot && !isAction && !isSettings)
        return errorOf(request, status::not_found, "no such part of the API");

    std::optional<int> channel;
    if (isSlot) {
        // "/api/slots/12" gives 12. 0, 513 or text name no channel, so the path itself is not
        // found.
        channel = parseNumber(path.substr(std::string_view("/api/slots/").size()), kFirstChannel,
                              kLastChannel);
        if (!channel) return errorOf(request, status::not_found, "channels are 1..512");
    }
    const auto method = request.method();
    // A GET of an action falls through to the method check and is answered with "POST" as the
    // allowed method.
    if (method == http::verb::get && !isAction) {
        if (isState) return jsonAnswer(request, stateNow());
        if (isSettings) return jsonAnswer(request, settingsJson(settings_->current()));
        const CardSnapshot& s = card_.look(std::chrono::steady_clock::now());
        // Channels count from 1 and the array from 0, so channel 1 is s.channels[0].
        if (channel)
            return jsonAnswer(request,
                              {{"channel", *channel}, {"value", s.channels[*channel - 1]}});
        Json values = Json::array();
        for (auto v : s.channels) values.push_back(v);
        return jsonAnswer(request, {{"first", 1}, {"values", values}});
    }
    // Actions and settings change by POST alone, slots by PUT or POST. For /api/state this is
    // false with any method, since it can only be read.
    const bool wanted =
        isAction || isSettings
            ? method == http::verb::post
            : (isSlots || isSlot) && (method == http::verb::put || method == http::verb::post);
    if (!wanted)
        return notAllowed(request, isState      ? "GET"
                                   : isAction   ? "POST"
                                   : isSettings ? "GET, POST"
                                                : "GET, PUT, POST");

    // Another site's page in the same browser sends its own Origin, or none with a form; a
    // program that sends the token in its header has no browser's cookies to abuse.
    const std::string_view origin = headerValue(request, http::field::origin);
    const std::string_view host = headerValue(request, http::field::host);
    // An Origin that is given must match, even with the token in the header. Without one, only the
    // header token will do: a cookie alone could have been sent along by a browser for another
    // site's form.
    if (origin.empty() ? !byHeader : !sameText(origin, "http://" + std::string(host)))
        return errorOf(request, status::forbidden, "changes must come from the card's own page");
    const std::string_view type = headerValue(request, http::field::content_type);
    // Parameters are cut off first, so "application/json; charset=utf-8" passes. A plain HTML form
    // cannot send this type.
    if (type.substr(0, type.find(';')) != "application/json")
        return errorOf(request, status::unsupported_media_type,
                       "changes need a JSON body (Content-Type: application/json)");
    // With exceptions off, bad JSON yields a discarded value, which becomes a 400 answer below.
    const Json body = Json::parse(request.body(), nullptr, false);
    // This holds for blackout, start and stop too: they read nothing from the body but need at
    // least {}.
    if (body.is_discarded() || !body.is_object())
        return errorOf(request, status::bad_request, "the body is no JSON object");
    if (isSettings) return saveSettings(request, body);
    // substr(5) drops "/api/", leaving "slots", "blackout", "start" or "stop". For a single slot
    // the body argument is the channel from the path instead of the request's JSON.
    return change(request, isSlot ? "slot" : path.substr(5), channel ? Json(*channel) : body);
}

// Fields of the wrong kind are refused before save() is called; what save() itself refuses comes
// back as a SettingsRefusal.
Response PageRequests::saveSettings(const Request& request, const Json& body) {
    std::string wrong;
    const auto settings = settingsOf(body, wrong);
    if (!settings) {
        auto response = jsonAnswer(
            request,
            {{"error", wrong + " is text (a number may be given as one)"}, {"field", wrong}},
            status::unprocessable_entity);
        return response;
    }
    auto saved = settings_->save(*settings);
    if (const auto* refused = std::get_if<SettingsRefusal>(&saved)) {
        // A bad value is the user's to mend beside its field; a file that cannot be written or
        // outputs that cannot be made are the machine's, and change nothing either.
        const status code = refused->why == SettingsRefusal::Why::BadValue
                                ? status::unprocessable_entity
                                : status::internal_server_error;
        // The field's name goes with the message, so the page can show it beside the right input.
        return jsonAnswer(request, {{"error", refused->message}, {"field", refused->field}}, code);
    }
    // A reference into `saved`, which lives to the end of the method. The answer shows what save()
    // returned, not what the request held.
    const SettingsView& view = std::get<SettingsView>(saved);
    say_("page: outputs restarted with the settings saved in " + view.file);
    Json answer = settingsJson(view);
    answer["ok"] = true;
    return jsonAnswer(request, answer);
}

// Carries out a change that api() has let through. Every value is checked before setChannels is
// called, so a refused request leaves all channels as they were.
Response PageRequests::change(const Request& request, std::string_view what, const Json& body) {
    if (what == "blackout") {
        card_.blackout();
        say_("page: blackout (all channels 0)");
        return jsonAnswer(request, {{"ok", true}});
    }
    if (what == "start") {
        card_.start();
        say_("page: output started");
        return jsonAnswer(request, {{"ok", true}});
    }
    if (what == "stop") {
        card_.stop();
        say_("page: output stopped");
        return jsonAnswer(request, {{"ok", true}});
    }
    int first = 0;
    std::vector<std::uint8_t> values;
    // 422 for all of these: the JSON could be read, but its content will not do.
    const auto wrong = [&](std::string_view why) {
        return errorOf(request, status::unprocessable_entity, why);
    };
    // For a single slot `body` is only the channel number, so the request's text is parsed again
    // for its fields; api() has already seen that it is an object. The const reference keeps the
    // temporary alive to the end of the method.
    const Json& fields = what == "slot" ? Json::parse(request.body(), nullptr, false) : body;
    if (what == "slot") {
        // Already checked by api() to be a channel, so no range test is needed here.
        first = body.get<int>();
        if (!fields.contains("value")) return wrong("{\"value\": 0..255} is wanted");
        const auto v = integerIn(fields["value"], 0, 255);
        if (!v) return wrong("a value is a whole number 0..255");
        values.push_back(static_cast<std::uint8_t>(*v));
    } else if (fields.contains("channel")) {
        const auto c = integerIn(fields["channel"], kFirstChannel, kLastChannel);
        if (!c) return wrong("a channel is a whole number 1..512");
        // A missing value and one out of range get the same answer.
        const auto v = fields.contains("value") ? integerIn(fields["value"], 0, 255) : std::nullopt;
        if (!v) return wrong("a value is a whole number 0..255");
        first = *c;
        values.push_back(static_cast<std::uint8_t>(*v));
    } else if (fields.contains("first") && fields.contains("values")) {
        const auto f = integerIn(fields["first"], kFirstChannel, kLastChannel);
        if (!f) return wrong("first is a channel, a whole number 1..512");
        const Json& list = fields["values"];
        // The list must end within the channels: from 510 three values end at 512, while a fourth
        // would need channel 513. It is checked before the items are read.
        if (!list.is_array() || !channelsFit(*f, static_cast<std::int64_t>(list.size())))
            return wrong("values is a list of 1 to 512 values that ends at channel 512 at most");
        for (const Json& item : list) {
            const auto v = integerIn(item, 0, 255);
            // One bad item refuses the whole list, also the good values before it.
            if (!v) return wrong("a value is a whole number 0..255");
            values.push_back(static_cast<std::uint8_t>(*v));
        }
        first = *f;
    } else {
        return wrong(
            "{\"channel\": C, \"value\": V} or {\"first\": C, \"values\": [V, ...]} is wanted");
    }
    // One call for the whole run, whichever form the request took.
    card_.setChannels(first, values);
    if (values.size() == 1) {
        say_("page: channel " + std::to_string(first) + " set to " + std::to_string(values[0]));
    } else {
        // The last channel is first + size - 1: three values from channel 10 are said as 10..12.
        say_("page: channels " + std::to_string(first) + ".." +
             std::to_string(first + static_cast<int>(values.size()) - 1) + " set to " +
             valuesText(values));
    }
    // The answer has the same shape for one value as for many, so a caller can compare it with
    // what it meant to set.
    Json written = Json::array();
    for (auto v : values) written.push_back(v);
    return jsonAnswer(request, {{"first", first}, {"values", written}});
}

Response PageRequests::malformed(http::status code, std::string_view why, std::string_view peer) {
    if (!saidMalformed_) {
        // Set once and not cleared, so one line is said in this object's lifetime, whichever
        // client sent the junk.
        saidMalformed_ = true;
        say_("page: a malformed request from " + std::string(peer) + " (" + std::string(why) +
             ") was answered " + std::to_string(static_cast<unsigned>(code)) +
             "; further ones are answered alike without a word");
    }
    // 11 is HTTP/1.1, since there may be no version to repeat. The connection is not kept: after
    // an unreadable request it is unclear where the next one would begin.
    return jsonError(code, why, 11, false);
}

}  // namespace kvt::web
