#include "platform/base/Console.h"

#include <QLoggingCategory>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

Q_LOGGING_CATEGORY(lcVideoLibrary, "velumo.ffmpeg")
Q_LOGGING_CATEGORY(lcVideoHardware, "velumo.ffmpeg.hwdevice")

namespace Console {
namespace {
Sink& currentSink()
{
    static Sink sink;
    return sink;
}
} // namespace

void log(const QString& line)
{
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString libraryLoggingRules()
{
    // Qt's video back-end, the video library's own lines (see
    // routeVideoLibraryLog; its hardware probe fails on most machines, and
    // says so as errors), the browser engine's start-up report and the
    // pages' script console. The back-end's probe ("Checking HW acceleration
    // for decoder h264") and the engine's "Sandboxing disabled by user."
    // come without a category, hence "default". Warnings get through.
    return QStringLiteral("qt.multimedia.*.debug=false\n"
                          "qt.multimedia.*.info=false\n"
                          "qt.multimedia.debug=false\n"
                          "qt.multimedia.info=false\n"
                          "velumo.ffmpeg.debug=false\n"
                          "velumo.ffmpeg.info=false\n"
                          "velumo.ffmpeg.hwdevice.debug=false\n"
                          "velumo.ffmpeg.hwdevice.info=false\n"
                          "velumo.ffmpeg.hwdevice.warning=false\n"
                          "qt.webenginecontext.debug=false\n"
                          "qt.webenginecontext.info=false\n"
                          "default.debug=false\n"
                          "default.info=false\n"
                          "js.debug=false\n"
                          "js.info=false\n");
}

QByteArray quietEngineFlags(const QByteArray& userFlags)
{
    if (userFlags.contains("--log-level"))
        return userFlags;
    // The engine's levels: 0 information, 1 warnings, 2 errors.
    const QByteArray level = "--log-level=1";
    return userFlags.trimmed().isEmpty() ? level : userFlags + ' ' + level;
}

void quietLibraryChatter()
{
    // Rules from QT_LOGGING_RULES are applied after these, so they win.
    QLoggingCategory::setFilterRules(libraryLoggingRules());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", quietEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

Sink setSink(Sink sink)
{
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

namespace {

// The video library is not linked into the app (the media back-end and the
// recorder module bring it), so its functions are looked up in the copy
// already loaded.
struct VideoLibrary {
    void (*setCallback)(void (*)(void*, int, const char*, va_list)) = nullptr;
    int (*formatLine)(void*, int, const char*, va_list, char*, int, int*) = nullptr;
    int (*level)() = nullptr;
};
VideoLibrary videoLibrary;

QByteArray loadedVideoLibraryPath()
{
    QByteArray path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (!name || std::strncmp(name + 1, "libavutil.so", 12) != 0)
                return 0;
            *static_cast<QByteArray*>(found) = info->dlpi_name;
            return 1;
        },
        &path);
    return path;
}

bool isHardwareDevice(void* object)
{
    // Every object the library logs for starts with its class.
    const AVClass* objectClass = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    return objectClass && objectClass->class_name && std::strcmp(objectClass->class_name, "AVHWDeviceContext") == 0;
}

QtMsgType messageType(int level)
{
    if (level <= AV_LOG_FATAL)
        return QtCriticalMsg;
    if (level <= AV_LOG_WARNING)
        return QtWarningMsg;
    if (level <= AV_LOG_INFO)
        return QtInfoMsg;
    return QtDebugMsg;
}

// The library's log callback, on whichever thread logs. A line may come in
// several calls; the first one decides its category and level.
void videoLibraryLine(void* object, int level, const char* format, va_list arguments)
{
    if (level >= 0)
        level &= 0xff; // the rest are flags
    if (level > videoLibrary.level())
        return;
    struct Pending {
        std::string text;
        const QLoggingCategory* category = nullptr;
        QtMsgType type = QtDebugMsg;
        int printPrefix = 1;
    };
    thread_local Pending pending;
    if (pending.text.empty()) {
        pending.category = isHardwareDevice(object) ? &lcVideoHardware() : &lcVideoLibrary();
        pending.type = messageType(level);
    }
    char part[1024];
    const int length = videoLibrary.formatLine(object, level, format, arguments, part, int(sizeof part),
                                               &pending.printPrefix);
    pending.text += part;
    if (length >= int(sizeof part) && !pending.text.empty() && pending.text.back() != '\n')
        pending.text += '\n'; // cut short, as the library's own printer cuts it
    if (pending.text.empty() || pending.text.back() != '\n')
        return;
    pending.text.pop_back();
    if (!pending.category->isEnabled(pending.type)) {
        pending.text.clear();
        return;
    }
    QMessageLogger logger(nullptr, 0, nullptr, pending.category->categoryName());
    switch (pending.type) {
    case QtCriticalMsg:
        logger.critical("%s", pending.text.c_str());
        break;
    case QtWarningMsg:
        logger.warning("%s", pending.text.c_str());
        break;
    case QtInfoMsg:
        logger.info("%s", pending.text.c_str());
        break;
    default:
        logger.debug("%s", pending.text.c_str());
        break;
    }
    pending.text.clear();
}

} // namespace

bool routeVideoLibraryLog()
{
    static std::mutex mutex;
    static bool installed = false;
    const std::lock_guard lock(mutex);
    if (installed)
        return true;
    const QByteArray path = loadedVideoLibraryPath();
    if (path.isEmpty())
        return false;
    // Takes no new library: only the one loaded already.
    void* handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    VideoLibrary found;
    found.setCallback = reinterpret_cast<decltype(found.setCallback)>(dlsym(handle, "av_log_set_callback"));
    found.formatLine = reinterpret_cast<decltype(found.formatLine)>(dlsym(handle, "av_log_format_line2"));
    found.level = reinterpret_cast<decltype(found.level)>(dlsym(handle, "av_log_get_level"));
    if (!found.setCallback || !found.formatLine || !found.level) {
        dlclose(handle);
        return false;
    }
    // The handle stays open: the callback lives as long as the library.
    videoLibrary = found;
    videoLibrary.setCallback(videoLibraryLine);
    installed = true;
    return true;
}

} // namespace Console
