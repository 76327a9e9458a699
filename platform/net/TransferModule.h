#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "platform/base/AppModule.h"
#include "platform/net/BoundedReply.h"

// The transport of requests with a body (libcurl, and with it two TLS stacks
// and some eighteen libraries) lives in a module of its own
// ("libvelumo_transfer.so" beside the executable, see
// platform/base/AppModule.h): linked into the app, all of it would be mapped
// at every start for the text-to-image generation alone. The module is
// loaded by the first such request, on its worker thread, and stays loaded.
//
// The module runs one exchange on the calling thread and counts the body
// with the app's own BoundedBody (lent to it by the executable, see
// TransferModuleExports.list). A module that cannot be loaded makes every
// such request fail as `transportUnavailable`, saying why.

// One exchange as the app hands it to the module: everything is decided
// before (the headers to send, the proxy), so the module only carries bytes.
struct TransferJob {
    BoundedRequest request;
    qint64 maxBytes = 0;
    // The proxy to go through as libcurl reads it ("http://host:port",
    // "socks5h://host:port", with user information when the proxy wants it);
    // empty: straight to the server. Chosen for the request's address, which
    // redirects never leave (they stay within its origin).
    QByteArray proxy;
    // Either one set ends the exchange at its next chance.
    const std::atomic<bool>* cancelled = nullptr;
    const std::atomic<bool>* shuttingDown = nullptr;
};

class TransferModule {
public:
    // The module file `fileName` in the module folder.
    explicit TransferModule(QString fileName = appFileName());

    // The app's module, and the name of its file.
    static TransferModule& shared();
    static QString appFileName();

    // Loads the module if not yet done (any thread; one load at a time).
    [[nodiscard]] bool load(QString* error = nullptr);
    // Runs the exchange on the calling thread, loading the module first if
    // needed; without the module the answer is `transportUnavailable`.
    BoundedAnswer run(const TransferJob& job);

    // The name of the function the module exports.
    static constexpr const char* kEntrySymbol = "velumoRunTransfer";

private:
    using Entry = void (*)(const TransferJob*, BoundedAnswer*);

    AppModule m_module;
};
