#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (random free port) for tests. Routes
// are chosen by method and path; every request received is recorded. Each
// connection carries one request and is closed after the answer.
//
//   LocalHttpServer server;
//   server.route("POST", "/v1/thing/", LocalHttpServer::json(200, R"({"url":"x"})"));
//   client.send(server.baseUrl().resolved(QUrl("/v1/thing/")));
//   ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return done; }));
//   EXPECT_EQ(server.requests().at(0).header("accept"), "application/json");
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray path; // target as sent, including any query
        Headers headers; // in arrival order, names as sent
        QByteArray body;

        // First value of a header, names compared case-insensitively.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        // The path without its query.
        QByteArray pathOnly() const;
    };

    struct Response {
        int status = 200;
        Headers headers;
        QByteArray body;
        // Keeps the connection open and never writes anything (time-out tests).
        bool noAnswer = false;
        // Hostile answers. With trickleIntervalMs > 0 the head goes out at
        // once and then the body one byte per interval. With repeatBody the
        // body is sent that many times (-1: without end) as the client takes
        // it, never held whole in memory. sendContentLength false leaves the
        // length out, so only closing the connection ends the body.
        int trickleIntervalMs = 0;
        qint64 repeatBody = 1;
        bool sendContentLength = true;
        // Frames the body in chunked transfer coding, one chunk per repeat.
        bool chunked = false;
        // Announces this Content-Length instead of the true one (>= 0): more
        // than is sent makes an answer cut short.
        qint64 announcedLength = -1;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" (no trailing slash).
    QUrl baseUrl() const;
    // baseUrl() with the given path (and query) appended.
    QUrl url(const QString& pathAndQuery) const;

    // A route matches the method exactly and the path with or without its
    // query (an exact match including the query wins). Later routes replace
    // earlier ones for the same key.
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    void route(const QByteArray& method, const QByteArray& path, Response response);
    // Answers as soon as a request's head is in, before its body (as a server
    // that does not care for the body may); the body is then not recorded.
    void setAnswerOnHead(bool onHead) { m_answerOnHead = onHead; }
    // Requests that match no route get this (404 with an empty body by default).
    void setFallback(Handler handler);

    // Ready-made answers.
    static Response json(int status, const QByteArray& body);
    static Response text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    static Response silence();
    // A redirect (301, 302, 307, 308) to an address, typically on another server.
    static Response redirect(int status, const QUrl& location);
    // A body of `chunk` repeated `times` times (-1: endless), without Content-Length.
    static Response stream(const QByteArray& chunk, qint64 times, const QByteArray& contentType = "application/json");
    // `body` one byte every `intervalMs`, after the head.
    static Response trickle(const QByteArray& body, int intervalMs, const QByteArray& contentType = "application/json");
    // `body` gzip-compressed, with "Content-Encoding: gzip".
    static Response gzipped(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    // The gzip file of `data` (`times` copies of it, never held whole).
    static QByteArray gzip(const QByteArray& data, qint64 times = 1);

    const QList<Request>& requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }

    // Runs the event loop until the condition holds or the time is up; returns
    // the condition. Network tests wait on real sockets this way, never by sleeping.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    // Waits until at least `count` requests have been received.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const LocalHttpServer::Request& request);

private:
    struct Connection {
        QByteArray buffer;
        bool answered = false;
    };
    // The rest of an answer still to be written, fed as the socket drains or
    // on a timer.
    struct Outgoing {
        QByteArray body;
        qint64 repeatsLeft = 0; // -1: endless
        qsizetype trickleOffset = 0;
        bool chunked = false;
    };
    void feed(QTcpSocket* socket);
    void trickleNext(QTcpSocket* socket);
    QHash<QTcpSocket*, Outgoing> m_outgoing;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, Request request);
    Handler findHandler(const Request& request) const;
    static QByteArray reasonPhrase(int status);

    QTcpServer* m_server = nullptr;
    QHash<QByteArray, Handler> m_routes; // key: "METHOD path"
    Handler m_fallback;
    bool m_answerOnHead = false;
    QList<Request> m_requests;
    QHash<QTcpSocket*, Connection> m_connections;
};
