// An image of the X client library made and, with "forget", never destroyed: the leak that the
// suppressions must leave to LeakSanitizer, since it is one of our code's, though allocated
// inside the library. With "destroy" the program leaves nothing behind.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2 || (strcmp(argv[1], "forget") != 0 && strcmp(argv[1], "destroy") != 0)) {
        fprintf(stderr, "usage: forgotten_ximage forget|destroy\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "forgotten_ximage: cannot open the display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    char* pixels = static_cast<char*>(calloc(16 * 16, 4));
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                 ZPixmap, 0, pixels, 16, 16, 32, 0);
    if (!image) return 2;
    if (strcmp(argv[1], "destroy") == 0) XDestroyImage(image);
    image = nullptr;
    XCloseDisplay(display);
    return 0;
}
