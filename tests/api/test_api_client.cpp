// ApiClient against real HTTP servers on 127.0.0.1: addresses and queries, bodies, the error
// mapping, the session refresh, the logo origin rule, connection reuse and close().
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_global.h"
#include "api/stub_server.h"
#include "support/test_main.h"

#include <atomic>
#include <thread>

namespace test_api_client {

using namespace Qt::StringLiterals;

namespace {

Json parse(const char *text) { return Json::parse(text); }

// A server whose every answer is one fixed status and body.
StubServer fixed_answer(int status, std::string body, std::string type = "application/json") {
  // Returned as a temporary, so it is built directly in the caller's variable. StubServer cannot
  // be moved: its mutex forbids it, and its routes and thread hold its address.
  return StubServer([status, body = std::move(body), type = std::move(type)](const httplib::Request &,
                                                                             httplib::Response &res) {
    res.status = status;
    // With a Location header, a client that follows redirects would send a second request, which
    // the request count in error_mapping would show.
    if (status == 302) res.set_header("Location", "/elsewhere");
    // An empty body is left unset, so such an answer carries no content type either.
    if (!body.empty()) res.set_content(body, type);
  });
}

}  // namespace

// QtTest runs a slot once for each row of the slot with the same name plus _data, and QFETCH finds
// the columns by name, so names and types must agree in both. Servers and clients are made inside
// the tests, so tokens, connections and recorded requests do not carry over from row to row. The
// class has Q_OBJECT in a .cpp file, which is why the .moc file is included at the end.
class TestApiClient : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this once before the tests, so the global set-up comes before the first client.
  void initTestCase() { api_global_init(); }

  // The target column is the path and query exactly as the server received them, which pins the
  // escaping as well as the joining.
  void addresses_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("params");
    QTest::addColumn<QString>("target");

    QTest::newRow("trailing slash on the base")
        << u"/api/v1/"_s << u"catalog/products"_s << Json() << u"/api/v1/catalog/products"_s;
    QTest::newRow("leading slashes on the path")
        << u"/api/v1"_s << u"//catalog/products"_s << Json() << u"/api/v1/catalog/products"_s;
    // Parameters go out in the order given. A blank becomes %20, the & and = inside the value are
    // escaped so they cannot split it, booleans are spelled out, and null sends the key with an
    // empty value.
    QTest::newRow("query value kinds")
        << u"/api/v1"_s << u"catalog/products"_s
        << parse(R"({"q":"a b&c=d","page":2,"rate":1.5,"active":true,"archived":false,"branch":null})")
        << u"/api/v1/catalog/products?q=a%20b%26c%3Dd&page=2&rate=1.5&active=true&archived=false&branch="_s;
    QTest::newRow("list repeats the key")
        << u"/api/v1"_s << u"sales"_s << parse(R"({"status":["OPEN","HELD"]})")
        << u"/api/v1/sales?status=OPEN&status=HELD"_s;
    // Without values there is no key, and no lone question mark stays behind.
    QTest::newRow("empty list sends nothing")
        << u"/api/v1"_s << u"sales"_s << parse(R"({"status":[]})") << u"/api/v1/sales"_s;
    QTest::newRow("non-ASCII text") << u"/api/v1"_s << u"lov/customers"_s << parse(R"({"q":"Café"})")
                                    << u"/api/v1/lov/customers?q=Caf%C3%A9"_s;
    QTest::newRow("space in a path reference")
        << u"/api/v1"_s << u"sales/SO 1/checkout"_s << Json() << u"/api/v1/sales/SO%201/checkout"_s;
  }
  void addresses() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(Json, params);
    QFETCH(QString, target);
    StubServer server([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
    ApiClient client(server.origin() + base);
    // Holds for the row with a trailing slash too, so the client stores "/api/v1/" and "/api/v1"
    // alike.
    QCOMPARE(client.base_url(), server.base_url());
    client.get(path, params);
    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(QString::fromStdString(seen[0].target), target);
  }

  // An optional without a value means that no body is passed at all; those rows expect no
  // Content-Type header either.
  void bodies_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<std::optional<Json>>("data");
    QTest::addColumn<QString>("content_type");  // "-" for none

    QTest::newRow("post with values")
        << u"POST"_s << std::optional<Json>(parse(R"({"qty":"2.00","b":1})")) << u"application/json"_s;
    QTest::newRow("post alone") << u"POST"_s << std::optional<Json>() << u"-"_s;
    QTest::newRow("patch") << u"PATCH"_s << std::optional<Json>(parse(R"({"name":"X"})"))
                           << u"application/json"_s;
    QTest::newRow("put") << u"PUT"_s << std::optional<Json>(parse(R"([1,2])")) << u"application/json"_s;
    QTest::newRow("delete without body") << u"DELETE"_s << std::optional<Json>() << u"-"_s;
  }
  void bodies() {
    QFETCH(QString, method);
    QFETCH(std::optional<Json>, data);
    QFETCH(QString, content_type);
    StubServer server(
        [](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, R"({"ok":1})"); });
    ApiClient client(server.base_url());
    // patch and put take a plain value, so their rows must have data, or the dereference would be
    // invalid. DELETE goes through the general request call with the optional as it is.
    const Json answer = method == u"POST"_s    ? client.post(u"things"_s, data)
                        : method == u"PATCH"_s ? client.patch(u"things"_s, *data)
                        : method == u"PUT"_s   ? client.put(u"things"_s, *data)
                                               : client.request(method, u"things"_s, data);
    QCOMPARE(answer, parse(R"({"ok":1})"));
    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(QString::fromStdString(seen[0].method), method);
    QCOMPARE(seen[0].has_content_type ? QString::fromStdString(seen[0].content_type) : u"-"_s, content_type);
    if (data) {
      QCOMPARE(Json::parse(seen[0].body), *data);  // key order kept as given
      // Compares the text too: for the first row it must be qty before b, without added blanks.
      QCOMPARE(seen[0].body, data->dump());
    } else {
      QVERIFY(seen[0].body.empty());
    }
  }

  void multipart_upload() {
    StubServer server([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
    ApiClient client(server.base_url());
    UploadFiles files;
    // Ten bytes, two of them control characters, to show that file content arrives unaltered.
    files[u"file"_s] = {u"stock.xlsx"_s, QByteArray("PK\x03\x04 bytes", 10), u"application/vnd.ms-excel"_s};
    client.request(u"POST"_s, u"imports/products"_s, std::nullopt, Json(), files);
    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(1));
    // Only the start is compared, because a boundary follows the media type.
    QVERIFY(QString::fromStdString(seen[0].content_type).startsWith(u"multipart/form-data"_s));
    const auto file = seen[0].files.find("file");
    QVERIFY(file != seen[0].files.end());
    QCOMPARE(file->second.filename, std::string("stock.xlsx"));
    QCOMPARE(file->second.content, std::string("PK\x03\x04 bytes", 10));
    QCOMPARE(file->second.content_type, std::string("application/vnd.ms-excel"));
  }

  void answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Json>("expected");

    // Key b comes before a on purpose: a client that sorted the keys would fail the dump
    // comparison in answers.
    QTest::newRow("object") << 200 << uR"({"b":1,"a":2})"_s << u"application/json"_s
                            << parse(R"({"b":1,"a":2})");
    QTest::newRow("list") << 200 << u"[1,2]"_s << u"application/json"_s << parse("[1,2]");
    // No body at all is a valid answer and gives null instead of a parse error.
    QTest::newRow("empty 200 is null") << 200 << QString() << u"application/json"_s << Json();
    QTest::newRow("204 is null") << 204 << QString() << QString() << Json();
  }
  void answers() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(Json, expected);
    StubServer server = fixed_answer(status, body.toStdString(), type.toStdString());
    ApiClient client(server.base_url());
    const Json answer = client.get(u"x"_s);
    QCOMPARE(answer, expected);
    QCOMPARE(answer.dump(), expected.dump());  // key order too
  }

  // The rows fix which server texts reach the user. Readable sentences pass through for some
  // statuses, technical ones are replaced by a general text, and details holds the error rows or
  // an empty list.
  void error_mapping_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Json>("details");

    const QString highlighted = u"Please review the highlighted values and try again."_s;
    const QString entered = u"Please review the entered values and try again."_s;
    const QString conflict =
        u"This record conflicts with an existing record. Please review the values and try again."_s;
    const QString not_completed = u"The request could not be completed. Please try again."_s;
    const QString server_error = u"The server could not save this record. Please try again."_s;
    const Json none = Json::array();

    // The first entry has no msg, so the client has to look further down the list to find the
    // missing field.
    QTest::newRow("422 field required in a detail list")
        << 422 << uR"({"detail":[{"loc":["body","name"]},{"msg":"Field required","type":"missing"}]})"_s
        << u"Please complete all required fields."_s << none;
    // The message loses its outer blanks. Of the two errors the plain string is dropped, and the
    // object keeps row, field and message while its empty problem and the unknown extra key fall
    // away.
    QTest::newRow("400 detail message and error rows")
        << 400
        << uR"({"detail":{"message":"  Row 2 has a bad price  ","errors":[{"row":2,"field":"price","problem":"","message":"Not a number","extra":1},"skip me"]}})"_s
        << u"Row 2 has a bad price"_s << parse(R"([{"row":2,"field":"price","message":"Not a number"}])");
    // Blank after trimming counts as no message, which gives the "highlighted" text; a technical
    // message, as in the next rows, gives the "entered" text.
    QTest::newRow("400 blank message") << 400 << uR"({"message":"   "})"_s << highlighted << none;
    QTest::newRow("400 traceback in the message override")
        << 400 << uR"({"message":"Traceback (most recent call last): File app.py"})"_s << entered << none;
    QTest::newRow("400 duplicate key")
        << 400 << uR"({"detail":"duplicate key value violates unique constraint"})"_s << entered << none;
    QTest::newRow("422 email") << 422 << uR"({"detail":[{"msg":"value is not a valid email address"}]})"_s
                               << u"Please enter a valid email address."_s << none;
    QTest::newRow("422 too long") << 422
                                  << uR"({"detail":[{"msg":"String should have at most 40 characters"}]})"_s
                                  << u"Please select a valid value and try again."_s << none;
    QTest::newRow("400 plain text kept") << 400 << uR"({"detail":"Counter session is already closed."})"_s
                                         << u"Counter session is already closed."_s << none;
    QTest::newRow("400 HTML body") << 400 << u"<html>Bad</html>"_s << highlighted << none;
    // An errors value that is not a list leaves details empty but does not spoil the message.
    QTest::newRow("400 errors null") << 400 << uR"({"message":"Bad row","errors":null})"_s << u"Bad row"_s
                                     << none;
    QTest::newRow("400 errors object")
        << 400 << uR"({"message":"Bad row","errors":{"row":2}})"_s << u"Bad row"_s << none;
    QTest::newRow("401") << 401 << uR"({"detail":"Token expired"})"_s
                         << u"Your session has expired. Please sign in again."_s << none;
    QTest::newRow("403") << 403 << uR"({"detail":"Forbidden"})"_s
                         << u"You do not have permission to perform this action."_s << none;
    QTest::newRow("404 with a text") << 404 << uR"({"detail":"Not Found"})"_s << u"Not Found"_s << none;
    QTest::newRow("404 empty body") << 404 << QString()
                                    << u"The requested record or reference could not be found."_s << none;
    // The same database text as in the 400 row above, but status 409 turns it into the conflict
    // wording.
    QTest::newRow("409 duplicate key")
        << 409 << uR"({"detail":"duplicate key value violates unique constraint"})"_s << conflict << none;
    QTest::newRow("409 specific text")
        << 409 << uR"({"detail":"Code SKU-1 is taken."})"_s << u"Code SKU-1 is taken."_s << none;
    QTest::newRow("500 with a traceback")
        << 500 << uR"({"detail":"Traceback: psycopg"})"_s << server_error << none;
    // From 502 even a readable detail is ignored, unlike the texts kept for 400, 404 and 409.
    QTest::newRow("502 whatever the body")
        << 502 << uR"({"detail":"Bad gateway, try later"})"_s << server_error << none;
    // A redirect is treated as an error, and the count at the end of error_mapping shows that the
    // client did not go to its Location.
    QTest::newRow("302 not followed") << 302 << QString() << not_completed << none;
    QTest::newRow("405") << 405 << uR"({"detail":"Method Not Allowed"})"_s << not_completed << none;
    QTest::newRow("429") << 429 << uR"({"detail":"Too many"})"_s << not_completed << none;
    // The write was accepted and its answer cannot be read: it may be stored.
    QTest::newRow("200 that is not JSON")
        << 200 << u"<html>portal</html>"_s << api_errors::outcome_unknown_message() << none;
  }
  // A read whose answer cannot be read changed nothing: trying again is safe and the words say so.
  void an_unreadable_read_asks_to_try_again() {
    // The same status and body as the last row of error_mapping_data, but read with GET, so the
    // two tests together show that the kind of request decides the wording.
    StubServer server = fixed_answer(200, "<html>portal</html>");
    ApiClient client(server.base_url());
    try {
      client.get(u"customers/C1"_s);
      QFAIL("no error raised");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.message(), api_errors::not_completed_message());
      QVERIFY(!error.outcome_unknown());
    }
  }
  void error_mapping() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    QFETCH(Json, details);
    StubServer server = fixed_answer(status, body.toStdString());
    ApiClient client(server.base_url());
    try {
      // Has to be a write: the last row expects the text for an unknown outcome, which a GET with
      // that answer does not give.
      client.post(u"catalog/products"_s, Json{{"name", "X"}});
      QFAIL("no error raised");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.message(), message);
      // Even the unreadable 200 answer reports its status, so a status in the error does not by
      // itself mean that the server refused.
      QCOMPARE(error.status_code(), std::optional<int>(status));
      QCOMPARE(error.details(), details);
    }
    QCOMPARE(server.requests().size(), size_t(1));  // nothing followed or repeated
  }

  void no_answer() {
    ApiClient client(u"http://127.0.0.1:%1/api/v1"_s.arg(closed_port()));
    for (int i = 0; i < 2; ++i) {  // json and bytes paths fail alike
      try {
        if (i == 0)
          client.get(u"catalog/products"_s);
        else
          client.get_bytes(u"/api/v1/logo.png"_s);
        QFAIL("no error raised");
      } catch (const ApiRequestError &error) {
        QCOMPARE(error.message(), u"Tarvello - POS is temporarily unavailable. Please try again."_s);
        // No status marks a request that got no answer, as opposed to an answer with an error
        // status.
        QCOMPARE(error.status_code(), std::nullopt);
        QVERIFY(error.details().empty());
      }
    }
  }

  // The calls column counts requests other than the refresh itself, so a call that is repeated
  // after a refresh counts as 2.
  void session_refresh_data() {
    QTest::addColumn<QString>("call");  // json, bytes, get_bytes
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refresh_held");
    QTest::addColumn<bool>("always_401");
    QTest::addColumn<int>("refresh_status");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("access_after");  // "-" for none

    // The call with old-access gets 401, the refresh hands out new-access and the repeat with it
    // gets 200: one refresh, two calls.
    QTest::newRow("one refresh, one repeat")
        << u"json"_s << u"catalog/products"_s << true << false << 200 << true << 1 << 2 << u"new-access"_s;
    // The repeat is refused as well. The client does not refresh a second time, and the tokens
    // from the successful refresh stay.
    QTest::newRow("401 on the repeat keeps the new tokens")
        << u"json"_s << u"catalog/products"_s << true << true << 200 << false << 1 << 2 << u"new-access"_s;
    QTest::newRow("no refresh token: mapped at once")
        << u"json"_s << u"catalog/products"_s << false << false << 200 << false << 0 << 1 << u"old-access"_s;
    // Without new tokens there is nothing to repeat with, so calls stays at 1, and the user has to
    // sign in again.
    QTest::newRow("refused refresh clears both tokens")
        << u"json"_s << u"catalog/products"_s << true << false << 400 << false << 1 << 1 << u"-"_s;
    // A refresh token is held here, so it is the path alone that stops the refresh.
    QTest::newRow("sign-in path is not refreshed")
        << u"json"_s << u"/auth/login"_s << true << false << 200 << false << 0 << 1 << u"old-access"_s;
    // The exception for the sign-in path belongs to the JSON calls; request_bytes refreshes on the
    // same path.
    QTest::newRow("bytes refresh, sign-in path included")
        << u"bytes"_s << u"auth/login"_s << true << false << 200 << true << 1 << 2 << u"new-access"_s;
    QTest::newRow("get_bytes never refreshes") << u"get_bytes"_s << u"/api/v1/files/logo.png"_s << true
                                               << false << 200 << false << 0 << 1 << u"old-access"_s;
  }
  void session_refresh() {
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(bool, refresh_held);
    QFETCH(bool, always_401);
    QFETCH(int, refresh_status);
    QFETCH(bool, succeeds);
    QFETCH(int, refreshes);
    QFETCH(int, calls);
    QFETCH(QString, access_after);

    // Answers by token: new-access gets 200 unless the row asks for 401 throughout, and other
    // tokens get 401. The handler reads the fetched values from server threads; they are declared
    // before the server, so they outlive it.
    StubServer server([&](const httplib::Request &req, httplib::Response &res) {
      if (req.path == "/api/v1/auth/refresh") {
        if (refresh_status == 200)
          reply_json(res, 200, R"({"access_token":"new-access","refresh_token":"new-refresh"})");
        else
          reply_json(res, refresh_status, R"({"detail":"Invalid refresh token"})");
      } else if (!always_401 && req.get_header_value("Authorization") == "Bearer new-access") {
        reply_json(res, 200, R"({"items":[]})");
      } else {
        reply_json(res, 401, R"({"detail":"Not authenticated"})");
      }
    });
    ApiClient client(server.base_url());
    client.set_tokens(u"old-access"_s,
                      refresh_held ? std::optional<QString>(u"old-refresh"_s) : std::nullopt);

    bool ok = true;
    try {
      if (call == u"json"_s)
        client.get(path);
      else if (call == u"bytes"_s)
        client.request_bytes(u"GET"_s, path);
      else
        client.get_bytes(path);
    } catch (const ApiRequestError &error) {
      ok = false;
      QCOMPARE(error.message(), u"Your session has expired. Please sign in again."_s);
      QCOMPARE(error.status_code(), std::optional<int>(401));
    }
    QCOMPARE(ok, succeeds);

    const auto refresh_calls = server.requests_to("/api/v1/auth/refresh");
    QCOMPARE(int(refresh_calls.size()), refreshes);
    // For the first row the server saw 3 requests, and 3 less 1 refresh leaves 2 calls.
    QCOMPARE(int(server.requests().size()) - refreshes, calls);
    // The refresh carries the old refresh token in its body and no Authorization header, so the
    // stale access token is not sent along.
    for (const auto &r : refresh_calls) {
      QCOMPARE(Json::parse(r.body), parse(R"({"refresh_token":"old-refresh"})"));
      QVERIFY(r.authorization.empty());
    }
    // The repeat follows the refresh, so it is the last request recorded.
    if (calls == 2) QCOMPARE(server.requests().back().authorization, std::string("Bearer new-access"));
    QCOMPARE(client.access_token().value_or(u"-"_s), access_after);
    // The refresh token must change together with the access token: both new, both gone, or both
    // as they were set at the start.
    const QString refresh_after = access_after == u"new-access"_s ? u"new-refresh"_s
                                  : access_after == u"-"_s        ? u"-"_s
                                  : refresh_held                  ? u"old-refresh"_s
                                                                  : u"-"_s;
    QCOMPARE(client.refresh_token().value_or(u"-"_s), refresh_after);
  }

  // Two threads get a 401 for the same old token at the same time. One refresh has to serve both,
  // since a second one would send a refresh token that has already been replaced.
  void concurrent_401_refreshes_once() {
    std::atomic<int> stale_seen{0};
    // The handler needs the server's stall function but is written before the server exists. The
    // pointer is set after construction and before the client sends its first request.
    StubServer *self = nullptr;
    StubServer server([&](const httplib::Request &req, httplib::Response &res) {
      if (req.path == "/api/v1/auth/refresh") {
        reply_json(res, 200, R"({"access_token":"new-access","refresh_token":"new-refresh"})");
      } else if (req.get_header_value("Authorization") == "Bearer new-access") {
        reply_json(res, 200, R"({"ok":true})");
      } else {
        // Hold the first stale requests until both threads carry the old token at once.
        if (++stale_seen >= 2) self->release_stalls();
        // The first request waits here and the second one releases both. The limit of ten seconds
        // lets the test end even if the second never arrives.
        self->stall(std::chrono::seconds(10));
        reply_json(res, 401, R"({"detail":"Not authenticated"})");
      }
    });
    self = &server;
    ApiClient client(server.base_url());
    client.set_tokens(u"old-access"_s, u"old-refresh"_s);

    std::atomic<int> succeeded{0};
    auto work = [&] {
      // An exception leaving a std::thread would end the whole program; caught here, it shows up
      // as a count below 2.
      try {
        if (client.get(u"catalog/products"_s) == Json{{"ok", true}}) ++succeeded;
      } catch (...) {
      }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    QCOMPARE(succeeded.load(), 2);
    QCOMPARE(server.requests_to("/api/v1/auth/refresh").size(), size_t(1));
    // Two requests with the old token and one repeat for each thread.
    QCOMPARE(server.requests_to("/api/v1/catalog/products").size(), size_t(4));
    QCOMPARE(client.refresh_token(), std::optional<QString>(u"new-refresh"_s));
  }

  // The bearer token may go only to the API's own origin, meaning the same scheme, host and port.
  // The rows use placeholders because the ports are known only once the servers run.
  void logo_origin_rule_data() {
    QTest::addColumn<QString>("where");  // api or other
    QTest::addColumn<QString>("path");   // {api} and {other} stand for the two origins
    QTest::addColumn<QString>("served_path");
    QTest::addColumn<bool>("bearer");

    QTest::newRow("API path") << u"api"_s << u"/api/v1/branding/logo.png"_s << u"/api/v1/branding/logo.png"_s
                              << true;
    QTest::newRow("relative path") << u"api"_s << u"branding/logo.png"_s << u"/api/v1/branding/logo.png"_s
                                   << true;
    QTest::newRow("absolute, same origin")
        << u"api"_s << u"{api}/media/logo.png"_s << u"/media/logo.png"_s << true;
    // Scheme letters compare without regard to case, so this is still the same origin and gets the
    // token.
    QTest::newRow("absolute, same origin, upper-case scheme")
        << u"api"_s << u"HTTP://127.0.0.1:{api_port}/media/logo.png"_s << u"/media/logo.png"_s << true;
    // Reaches the same server, but the host is written differently, so the origin differs and no
    // token is sent. The image is still fetched.
    QTest::newRow("absolute, another host name")
        << u"api"_s << u"http://localhost:{api_port}/media/logo.png"_s << u"/media/logo.png"_s << false;
    QTest::newRow("absolute, another port")
        << u"other"_s << u"{other}/media/logo.png"_s << u"/media/logo.png"_s << false;
  }
  void logo_origin_rule() {
    QFETCH(QString, where);
    QFETCH(QString, path);
    QFETCH(QString, served_path);
    QFETCH(bool, bearer);
    auto png = [](const httplib::Request &, httplib::Response &res) {
      res.set_content("PNGDATA", "image/png");
    };
    StubServer api(png), other(png);
    ApiClient client(api.base_url());
    client.set_tokens(u"secret-access"_s, u"secret-refresh"_s);
    // The closing brace keeps {api} from matching inside {api_port}, so the order of the
    // replacements does not matter.
    path.replace(u"{api}"_s, api.origin())
        .replace(u"{other}"_s, other.origin())
        .replace(u"{api_port}"_s, QString::number(api.port()));

    QCOMPARE(client.get_bytes(path), QByteArray("PNGDATA"));
    const auto seen = (where == u"api"_s ? api : other).requests();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(QString::fromStdString(seen[0].path), served_path);
    // An absent header is recorded as an empty string, which is what the rows without a bearer
    // expect.
    QCOMPARE(seen[0].authorization, bearer ? std::string("Bearer secret-access") : std::string());
    // The server that was not addressed must have seen nothing, so a request sent to both would be
    // noticed.
    QVERIFY((where == u"api"_s ? other : api).requests().empty());
  }

  void sequential_requests_share_one_connection() {
    StubServer server(
        [](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, R"({"ok":1})"); });
    ApiClient client(server.base_url());
    client.set_tokens(u"a"_s, u"r"_s);
    // Each get returns before the next begins, so one connection is enough for all of them.
    for (int i = 0; i < 100; ++i) client.get(u"catalog/products"_s, Json{{"page", i}});
    QCOMPARE(server.requests().size(), size_t(100));
    // A new connection would normally show a new client port, so a single port stands for a single
    // connection.
    QCOMPARE(server.client_ports().size(), size_t(1));
  }

  // Closing the client while a request waits for its answer must not break that request: it still
  // gets its result over the old connection.
  void close_while_in_flight() {
    StubServer *self = nullptr;
    std::atomic<bool> arrived{false};
    StubServer server([&](const httplib::Request &req, httplib::Response &res) {
      if (req.path == "/api/v1/slow") {
        arrived = true;
        // Holds the answer back until close has returned, so the request is in flight during the
        // whole call.
        self->stall(std::chrono::seconds(10));
      }
      reply_json(res, 200, R"({"done":true})");
    });
    self = &server;
    ApiClient client(server.base_url());

    Json slow_answer;
    std::thread worker([&] {
      try {
        slow_answer = client.get(u"slow"_s);
      } catch (const ApiRequestError &error) {
        // An error's text is kept as the answer, so the comparison below fails and shows what went
        // wrong. The variable needs no lock, as it is read after the join.
        slow_answer = error.message().toStdString();
      }
    });
    // Waits until the handler has the request; closing sooner could come before anything was sent.
    QTRY_VERIFY_WITH_TIMEOUT(arrived.load(), 5000);
    client.close();
    server.release_stalls();
    worker.join();
    QCOMPARE(slow_answer, Json({{"done", true}}));

    // The client stays usable: a new pool, a new connection.
    QCOMPARE(client.get(u"fast"_s), Json({{"done", true}}));
    // One port from the slow request and one from the request after close.
    QCOMPARE(server.client_ports().size(), size_t(2));
  }

  // The address is checked when the client is constructed, and the test sends no request, so the
  // remote names in the rows are never contacted.
  void loopback_policy_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback_only");
    QTest::addColumn<bool>("blocked");

    QTest::newRow("remote, loopback mode") << u"https://cloud.tarvello.example/api/v1"_s << true << true;
    QTest::newRow("localhost, loopback mode") << u"http://localhost:8000/api/v1"_s << true << false;
    QTest::newRow("127.0.0.2, loopback mode") << u"http://127.0.0.2:8000/api/v1"_s << true << false;
    QTest::newRow("IPv6 loopback, loopback mode") << u"http://[::1]:8000/api/v1"_s << true << false;
    // Begins with the digits of a loopback address but is an ordinary host name, so a check of the
    // first characters alone would let it through.
    QTest::newRow("lookalike host, loopback mode") << u"http://127.0.0.1.example/api/v1"_s << true << true;
    QTest::newRow("remote, normal mode") << u"https://cloud.tarvello.example/api/v1"_s << false << false;
  }
  void loopback_policy() {
    QFETCH(QString, address);
    QFETCH(bool, loopback_only);
    QFETCH(bool, blocked);
    // The blanks and the capital letter show that the value is trimmed and compared without regard
    // to case; "0" leaves the mode off.
    qputenv("TARVELLO_LOOPBACK_ONLY", loopback_only ? " Yes " : "0");
    bool raised = false;
    try {
      ApiClient client(address);
    } catch (const ApiRequestError &error) {
      raised = true;
      QCOMPARE(error.message(), u"Automated test safety blocked a non-loopback API address."_s);
    }
    // Unset ahead of the comparison below, which leaves the slot when it fails; otherwise the
    // variable would still be set for later tests.
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    QCOMPARE(raised, blocked);
  }

  void state_is_shared_between_threads() {
    // Under the thread sanitizer: a pool thread reads while the UI thread writes.
    ApiClient client(u"http://127.0.0.1:1/api/v1"_s);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      // The values read are not checked, since they change at any moment; what counts is that
      // reading and writing overlap. The flag is atomic because the other thread sets it.
      while (!stop) {
        (void)client.base_url();
        (void)client.access_token();
        (void)client.refresh_token();
        (void)client.current_user();
        (void)client.permissions();
        (void)client.runtime_status();
        (void)client.tenant_branding();
        (void)client.current_company_ref();
        (void)client.current_branch_code();
        (void)client.operating_profile();
      }
    });
    for (int i = 0; i < 2000; ++i) {
      const QString n = QString::number(i);
      // The ports run from 1 to 1000 and then start again. The last round has i = 1999, which
      // gives 999 + 1 = 1000, the port expected at the end without the trailing slash.
      client.set_base_url(u"http://127.0.0.1:%1/api/v1/"_s.arg(i % 1000 + 1));
      client.set_tokens(n, n);
      client.set_current_user(Json{{"username", n.toStdString()}});
      client.set_permissions({n});
      client.set_runtime_status(Json{{"i", i}});
      client.set_tenant_branding(Json{{"i", i}});
      client.set_current_company(n, n);
      client.set_current_branch(n, n);
      client.set_operating_profile(nullptr);
      // Closes 20 times in the 2000 rounds, so dropping the connections also overlaps with the
      // reads.
      if (i % 100 == 0) client.close();
    }
    // Has to come before the join, because the reader loops until it sees the flag.
    stop = true;
    reader.join();
    QCOMPARE(client.access_token(), std::optional<QString>(u"1999"_s));
    QCOMPARE(client.base_url(), u"http://127.0.0.1:1000/api/v1"_s);
  }
};

POS_TEST_GUILESS_MAIN(TestApiClient)
}  // namespace test_api_client
#include "test_api_client.moc"
