#pragma once

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

#include "platform/base/Console.h"

// Every fuzz entry point (and the plain replay driver that CI runs) calls
// this first: an application object for Qt's image plugins, and silence,
// since a fuzzer feeds millions of broken inputs and each would say so.
inline void fuzzSetUp()
{
    static const bool ready = [] {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg)
                std::abort();
        });
        Console::setSink([](const QString&) {});
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velumo-fuzz";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        return true;
    }();
    (void)ready;
}

// A broken promise of a decoder is a crash, so both the fuzzer and the
// replay driver report it with the input that caused it.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
