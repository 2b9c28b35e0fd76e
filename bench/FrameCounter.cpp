// chibisaver-frame-counter SECONDS: how many frames reached the X screen in the next SECONDS
// seconds, as the X server sees them, whoever drew them.
//
// It asks the server (through the RECORD extension) for a copy of every image put any client
// makes, shared-memory (MIT-SHM PutImage) or plain (core PutImage). Our build and the Windows
// build under Wine both present a frame as one shared-memory put on a local server (ours clips
// its put to the frame's rectangles; Wine's puts its window surface's changed box), so the puts
// are the frames, counted alike for both, and neither side is changed for it. Such a put is a
// request of a few dozen bytes, so its copy costs the server next to nothing.
//
// The puts are counted, not grouped by time: the server sends the records on when it next writes
// to some client, so they arrive in bursts, and its own clock in them moves only with its events.
// (The Damage extension would see every drawing too, but it makes the server gather each put
// into a region: on a screen of 50 girls that nearly doubled the server's own cost.)
//
// Prints "frames N" and "seconds S" (the span it watched), one a line. Exits 1 with a message
// when there is no display or no RECORD extension.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void Intercepted(XPointer closure, XRecordInterceptData* data) {
    if (data->category == XRecordFromClient) ++*reinterpret_cast<long*>(closure);
    XRecordFreeData(data);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double seconds = argc == 2 ? strtod(argv[1], &end) : 0;
    if (argc != 2 || !end || *end || !(seconds > 0)) {
        fprintf(stderr, "usage: chibisaver-frame-counter SECONDS\n");
        return 2;
    }
    // RECORD takes two connections: one to set the recording up, one that the records arrive on.
    Display* control = XOpenDisplay(nullptr);
    Display* records = control ? XOpenDisplay(nullptr) : nullptr;
    if (!records) {
        fprintf(stderr, "chibisaver-frame-counter: cannot open the display\n");
        return 1;
    }
    int major = 0, minor = 0, shmOpcode = 0, event = 0, error = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        fprintf(stderr, "chibisaver-frame-counter: the X server has no RECORD extension\n");
        return 1;
    }
    XRecordRange* ranges[2] = {XRecordAllocRange(), nullptr};
    int rangeCount = 1;
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
    if (XQueryExtension(control, "MIT-SHM", &shmOpcode, &event, &error)) {
        ranges[1] = XRecordAllocRange();
        ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last = (unsigned char)shmOpcode;
        ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = X_ShmPutImage;
        rangeCount = 2;
    }
    XRecordClientSpec everyone = XRecordAllClients;
    const XRecordContext context =
        XRecordCreateContext(control, 0, &everyone, 1, ranges, rangeCount);
    if (!context) {
        fprintf(stderr, "chibisaver-frame-counter: the X server refused the recording\n");
        return 1;
    }
    XSync(control, False);

    long frames = 0;
    if (!XRecordEnableContextAsync(records, context, Intercepted, reinterpret_cast<XPointer>(&frames))) {
        fprintf(stderr, "chibisaver-frame-counter: the X server refused the recording\n");
        return 1;
    }
    const double start = Now(), stop = start + seconds;
    pollfd watch{ConnectionNumber(records), POLLIN, 0};
    for (double now = start; now < stop; now = Now()) {
        XRecordProcessReplies(records);
        poll(&watch, 1, (int)((stop - now) * 1000) + 1);
    }
    XRecordProcessReplies(records);
    const double watched = Now() - start;
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);
    printf("frames %ld\nseconds %.3f\n", frames, watched);
    // The recording connection still waits for the end of its records, which a close would wait
    // for in turn: the process's exit closes both connections.
    return 0;
}
