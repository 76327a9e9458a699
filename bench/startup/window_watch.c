/* Watches a top-level window for a while, as fast as the X server answers:
 * the window manager's client windows and active window (the app is the only
 * client), and what the screen
 * shows where the window is (mean brightness, share of dark pixels). Used by
 * first-web-page.sh; plain Xlib, built by the script.
 *
 * Usage: window_watch WINDOW_ID MILLISECONDS
 * Prints one line per change of clients or active window, then a summary. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ignoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

/* The root window's property as a list of windows; returns the count. */
static int windowsOf(Display* display, Window root, Atom property, Window* out, int max)
{
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, root, property, 0, max, False, XA_WINDOW, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return 0;
    int n = (int)count < max ? (int)count : max;
    for (int i = 0; i < n; ++i)
        out[i] = ((Window*)data)[i];
    XFree(data);
    return n;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s WINDOW_ID MILLISECONDS\n", argv[0]);
        return 2;
    }
    const Window watched = (Window)strtoul(argv[1], NULL, 0);
    const long duration = atol(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, watched, &attributes))
        return 1;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, watched, root, 0, 0, &x, &y, &child);
    const int width = attributes.width, height = attributes.height;

    Window seen[64];
    int seenCount = 0;
    Window lastActive = 0, lastClients[64];
    int lastClientCount = -1;
    long inactiveMs = 0, samples = 0, start = nowMs(), previous = start;
    double darkest = 101.0, mostDark = 0.0;
    long darkestAt = 0;
    for (long now = start; now - start < duration; now = nowMs()) {
        Window clients[64], active[1];
        const int clientCount = windowsOf(display, root, clientList, clients, 64);
        const Window currentActive = windowsOf(display, root, activeWindow, active, 1) ? active[0] : 0;
        if (clientCount != lastClientCount || memcmp(clients, lastClients, sizeof(Window) * clientCount) != 0
            || currentActive != lastActive) {
            printf("%5ld ms  active 0x%lx  clients", now - start, currentActive);
            for (int i = 0; i < clientCount; ++i)
                printf(" 0x%lx", clients[i]);
            printf("\n");
            memcpy(lastClients, clients, sizeof(Window) * clientCount);
            lastClientCount = clientCount;
            lastActive = currentActive;
        }
        for (int i = 0; i < clientCount; ++i) {
            int known = 0;
            for (int j = 0; j < seenCount; ++j)
                known |= seen[j] == clients[i];
            if (!known && seenCount < 64)
                seen[seenCount++] = clients[i];
        }
        // The window (or the one that replaced it) has lost the focus while
        // no client window of the app is the active one.
        int activeIsClient = 0;
        for (int i = 0; i < clientCount; ++i)
            activeIsClient |= clients[i] == currentActive;
        if (samples > 0 && !activeIsClient)
            inactiveMs += now - previous;
        previous = now;

        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (image) {
            double sum = 0;
            long dark = 0;
            for (int row = 0; row < height; row += 2) {
                for (int column = 0; column < width; column += 2) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    const double luma = 0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff)
                        + 0.114 * (pixel & 0xff);
                    sum += luma;
                    dark += luma < 64;
                }
            }
            const double count = (double)((height + 1) / 2) * ((width + 1) / 2);
            const double mean = sum / count / 2.55;
            if (mean < darkest) {
                darkest = mean;
                darkestAt = now - start;
            }
            if (dark / count * 100 > mostDark)
                mostDark = dark / count * 100;
            XDestroyImage(image);
        }
        ++samples;
    }
    printf("samples: %ld in %ld ms\n", samples, duration);
    printf("client windows seen:");
    for (int i = 0; i < seenCount; ++i)
        printf(" 0x%lx", seen[i]);
    printf("\nno client window active for %ld ms\n", inactiveMs);
    printf("darkest frame: brightness %.1f %% at %ld ms; at most %.1f %% of the area dark\n", darkest, darkestAt,
           mostDark);
    XCloseDisplay(display);
    return 0;
}
