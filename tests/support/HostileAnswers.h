#pragma once

#include "support/LocalHttpServer.h"

// Answers of servers that mean harm, shared by the tests of the bounded reply
// and of the clients that read through it.
namespace hostile {

// A gzip answer whose stream stops before its end (the trailer, or more); the
// Content-Length matches what is sent, so only the stream itself tells.
inline LocalHttpServer::Response gzipCutShort(const QByteArray& body, int dropBytes = 8)
{
    LocalHttpServer::Response answer = LocalHttpServer::gzipped(200, body);
    answer.body.chop(dropBytes);
    return answer;
}

// A gzip header followed by bytes that do not inflate.
inline LocalHttpServer::Response gzipThatDoesNotInflate()
{
    LocalHttpServer::Response answer = LocalHttpServer::gzipped(200, "{}");
    answer.body = answer.body.left(10) + QByteArray(4096, '\xff');
    return answer;
}

// An answer that announces more bytes than it sends before closing.
inline LocalHttpServer::Response shorterThanAnnounced(const QByteArray& body)
{
    LocalHttpServer::Response answer = LocalHttpServer::json(200, body);
    answer.announcedLength = body.size() + 100;
    return answer;
}

} // namespace hostile
