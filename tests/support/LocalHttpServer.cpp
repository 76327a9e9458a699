/*
 * Serves tests from a loopback TCP server. Each accepted socket gets a Connection buffer, and
 * onReadyRead collects bytes until the head and any Content-Length body are in. dispatch then
 * records the request, picks a handler through findHandler (exact key, then path without query,
 * then fallback) and writes the answer. A plain answer is written whole and closed. Repeated or
 * chunked bodies wait in m_outgoing and are topped up by feed on each bytesWritten, while trickled
 * ones go out a byte per timer tick through trickleNext. The disconnected signal drops a socket
 * from both hashes, so every lookup by socket has to cope with a missing entry.
 */
#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <zlib.h>

#include "support/Wait.h"

namespace {

// Generous bounds: tests never send more, and a runaway client must not eat memory.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// onReadyRead aborts the socket when Content-Length is negative or above this, instead of waiting
// to buffer that much.
constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

// Only the method is upper-cased, so "get" and "GET" share a route while paths stay
// case-sensitive; ("post", "/a?x=1") gives "POST /a?x=1".
QByteArray routeKey(const QByteArray& method, const QByteArray& path)
{
    return method.toUpper() + ' ' + path;
}

} // namespace

// Returns the first match in arrival order and an empty array when absent, so only hasHeader tells
// a missing header from an empty value.
QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool LocalHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LocalHttpServer::Request::pathOnly() const
{
    // "/a?b=1" gives "/a"; a path without '?' comes back unchanged.
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Default fallback: 404 with an empty body and the text/plain type that text() adds.
    m_fallback = [](const Request&) { return text(404, {}); };
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // Sockets are children of the server and go with it; drop the bookkeeping first
    // so no late signal looks them up.
    for (QTcpSocket* socket : m_connections.keys())
        socket->disconnect(this);
    m_connections.clear();
}

bool LocalHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LocalHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl LocalHttpServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void LocalHttpServer::route(const QByteArray& method, const QByteArray& path, Handler handler)
{
    // insert replaces any handler already under the same "METHOD path" key.
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void LocalHttpServer::route(const QByteArray& method, const QByteArray& path, Response response)
{
    // The lambda holds its own copy of `response` and returns that same answer for every request.
    route(method, path, [response](const Request&) { return response; });
}

void LocalHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

LocalHttpServer::Response LocalHttpServer::json(int status, const QByteArray& body)
{
    return text(status, body, "application/json");
}

LocalHttpServer::Response LocalHttpServer::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.status = status;
    response.headers.append({"Content-Type", contentType});
    response.body = body;
    return response;
}

LocalHttpServer::Response LocalHttpServer::redirect(int status, const QUrl& location)
{
    Response response;
    response.status = status;
    // No body and no Content-Type; dispatch still adds "Content-Length: 0".
    response.headers.append({"Location", location.toEncoded()});
    return response;
}

LocalHttpServer::Response LocalHttpServer::stream(const QByteArray& chunk, qint64 times, const QByteArray& contentType)
{
    Response response = text(200, chunk, contentType);
    // repeatBody other than 1 sends dispatch down the feed path; -1 never counts down, so the body
    // never ends.
    response.repeatBody = times;
    response.sendContentLength = false;
    return response;
}

LocalHttpServer::Response LocalHttpServer::trickle(const QByteArray& body, int intervalMs,
                                                   const QByteArray& contentType)
{
    Response response = text(200, body, contentType);
    // The Content-Length of the whole body is still sent, so the client knows how long to wait.
    response.trickleIntervalMs = intervalMs;
    return response;
}

LocalHttpServer::Response LocalHttpServer::gzipped(int status, const QByteArray& body, const QByteArray& contentType)
{
    Response response = text(status, gzip(body), contentType);
    response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    return response;
}

QByteArray LocalHttpServer::gzip(const QByteArray& data, qint64 times)
{
    z_stream stream{};
    // Window bits 15 plus 16 ask zlib for the gzip header and trailer instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY); // 16: gzip wrapper
    QByteArray out;
    char buffer[64 * 1024];
    // Each copy is fed to one stream and only the last uses Z_FINISH, so there is one header and
    // one trailer; times of 0 or less writes nothing at all.
    for (qint64 i = 0; i < times; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
        // A fully used buffer may mean more output is pending, so deflate is called again until
        // some space is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

LocalHttpServer::Response LocalHttpServer::silence()
{
    Response response;
    // dispatch records the request and returns without writing; the socket stays open until the
    // client closes it.
    response.noAnswer = true;
    return response;
}

bool LocalHttpServer::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return ::waitUntil(condition, timeoutMs);
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs)
{
    // Counts every recorded request, including those from before the call unless clearRequests
    // ran.
    return waitUntil([this, count] { return m_requests.size() >= count; }, timeoutMs);
}

void LocalHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several pending sockets, so all of them are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            m_outgoing.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so they are read
        // now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& connection = it.value();
    // Reading continues after the answer so the socket drains; those bytes are only kept, never
    // parsed.
    connection.buffer += socket->readAll();
    if (connection.answered)
        return;

    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // A head still unterminated after 64 KiB aborts the socket.
        if (connection.buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }

    Request request;
    // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes.
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    // "GET /a?x=1 HTTP/1.1" gives method "GET" and path "/a?x=1"; fewer than two words aborts.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        socket->abort();
        return;
    }
    request.method = requestLine.at(0);
    request.path = requestLine.at(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon or with an empty name.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (contentLength < 0 || contentLength > kMaxBodyBytes) {
        socket->abort();
        return;
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Zeroed after the bound check, so an oversized body still aborts; otherwise the body stays
    // unread and unrecorded.
    if (m_answerOnHead)
        contentLength = 0;
    // With headerEnd 40, the body starts at 44, and Content-Length 10 waits for 54 buffered bytes.
    if (connection.buffer.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    request.body = connection.buffer.mid(bodyStart, contentLength);
    // Set before dispatch so that further readyRead calls only buffer.
    connection.answered = true;
    dispatch(socket, std::move(request));
}

LocalHttpServer::Handler LocalHttpServer::findHandler(const Request& request) const
{
    auto exact = m_routes.constFind(routeKey(request.method, request.path));
    if (exact != m_routes.constEnd())
        return exact.value();
    auto byPath = m_routes.constFind(routeKey(request.method, request.pathOnly()));
    if (byPath != m_routes.constEnd())
        return byPath.value();
    // setFallback may have stored an empty function; dispatch answers 404 for that.
    return m_fallback;
}

void LocalHttpServer::dispatch(QTcpSocket* socket, Request request)
{
    // Recorded before the handler runs, so requests() already holds it inside the handler.
    m_requests.append(request);
    const Handler handler = findHandler(request);
    const Response response = handler ? handler(request) : text(404, {});
    emit requestReceived(request);
    if (response.noAnswer)
        return;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        // The server writes its own Content-Length and "Connection: close", so a handler's copies
        // are dropped.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0
            || name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        out += name + ": " + value + "\r\n";
    }
    // Precedence: announcedLength, then chunked, then the true length; a 5-byte body with
    // repeatBody 3 announces 15, while -1 clamps to 0.
    if (response.announcedLength >= 0) {
        out += "Content-Length: " + QByteArray::number(response.announcedLength) + "\r\n";
    } else if (response.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (response.sendContentLength) {
        const qint64 times = std::max<qint64>(response.repeatBody, 0);
        out += "Content-Length: " + QByteArray::number(response.body.size() * times) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";

    // The Outgoing has repeatsLeft 0, so feed ignores it; the timer is a child of the socket and
    // ends with it.
    if (response.trickleIntervalMs > 0) {
        socket->write(out);
        m_outgoing.insert(socket, Outgoing{response.body, 0, 0, false});
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, this, [this, socket] { trickleNext(socket); });
        timer->start(response.trickleIntervalMs);
        return;
    }
    if (response.repeatBody != 1 || response.chunked) {
        socket->write(out);
        // A 5-byte body "hello" becomes "5\r\nhello\r\n", with the size in hexadecimal.
        const QByteArray piece = response.chunked
            ? QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n"
            : response.body;
        m_outgoing.insert(socket, Outgoing{piece, response.repeatBody, 0, response.chunked});
        feed(socket);
        return;
    }
    out += response.body;
    socket->write(out);
    // Everything fits in one write, so the socket can close as soon as it has drained.
    socket->disconnectFromHost(); // closes once everything has been written
}

void LocalHttpServer::feed(QTcpSocket* socket)
{
    auto it = m_outgoing.find(socket);
    // bytesWritten calls this for every socket, so trickled and finished answers return here.
    if (it == m_outgoing.end() || it->trickleOffset > 0 || it->repeatsLeft == 0)
        return;
    // Keep a little queued, no more: the client's pace decides how much is sent.
    constexpr qint64 kQueued = 256 * 1024;
    // The empty-body check stops an endless repeat of nothing from spinning.
    while (socket->bytesToWrite() < kQueued && it->repeatsLeft != 0 && !it->body.isEmpty()) {
        socket->write(it->body);
        // A count of -1 is never decremented, which keeps an endless stream going until the client
        // leaves.
        if (it->repeatsLeft > 0)
            --it->repeatsLeft;
    }
    if (it->repeatsLeft == 0 || it->body.isEmpty()) {
        if (it->chunked)
            socket->write("0\r\n\r\n");
        m_outgoing.erase(it);
        socket->disconnectFromHost();
    }
}

void LocalHttpServer::trickleNext(QTcpSocket* socket)
{
    auto it = m_outgoing.find(socket);
    if (it == m_outgoing.end())
        return;
    // The tick after the last byte closes the connection; later ticks find no entry and return.
    if (it->trickleOffset >= it->body.size()) {
        m_outgoing.erase(it);
        socket->disconnectFromHost();
        return;
    }
    socket->write(it->body.mid(it->trickleOffset, 1));
    ++it->trickleOffset;
}

// Statuses not listed get "Status": a 307 redirect goes out as "HTTP/1.1 307 Status".
QByteArray LocalHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
