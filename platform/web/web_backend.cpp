// The web back end: the page's canvases, its clock or the test's virtual one, the wait that yields
// to the browser, the desktop picture and the sound. See web.h for the page's side.
#include "web.h"

#include "platform/posix/gdi_damage.h"
#include "platform/posix/paths.h"
#include "platform/posix/user_input.h"
#include "platform/posix/win32/kernel.h"
#include "platform/posix/win32/mm.h"

#include <emscripten.h>

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

// clang-format off
EM_JS(int, chibi_web_option, (const char* name, int fallback), {
    const page = Module.chibiPage || {};
    const v = (page.options || {})[UTF8ToString(name)];
    return typeof v === "number" && isFinite(v) ? v | 0 : fallback;
});
EM_JS(double, chibi_web_option_number, (const char* name, double fallback), {
    const page = Module.chibiPage || {};
    const v = (page.options || {})[UTF8ToString(name)];
    return typeof v === "number" && isFinite(v) ? v : fallback;
});
EM_JS(double, chibi_web_now, (), { return performance.now(); });
EM_JS(double, chibi_web_calendar, (), { return Math.floor(Date.now() / 1000); });
// Called from the module's own code (an event callback): the wait resumes once that has returned.
EM_JS(void, chibi_web_wake, (), {
    if (Module.chibiWakeUp) queueMicrotask(Module.chibiWakeUp);
    else Module.chibiPendingWake = true;
});
// A wait the page, a timeout or a wake ends. Asyncify unwinds the module's stack while it lasts.
EM_JS(void, chibi_web_wait, (double ms), {
    return Asyncify.handleSleep(function(wakeUp) {
        let timer = 0;
        const done = function() {
            if (!Module.chibiWakeUp) return;
            Module.chibiWakeUp = null;
            if (timer) clearTimeout(timer);
            // The run's exit unwinds the module with an exception of its own: the run is over.
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus) && e !== "unwind") throw e;
            }
        };
        Module.chibiWakeUp = done;
        if (Module.chibiPendingWake) { Module.chibiPendingWake = false; setTimeout(done, 0); return; }
        if (ms >= 0) timer = setTimeout(done, ms);
    });
});
EM_JS(int, chibi_web_take_steps, (), {
    const n = Module.chibiSteps | 0;
    if (n > 0) Module.chibiSteps = n - 1;
    return n > 0;
});
EM_JS(void, chibi_web_stepped, (int ticks, double now), {
    Module.chibiTicks = ticks;
    Module.chibiClock = now;
    if (Module.chibiPage && Module.chibiPage.idle) Module.chibiPage.idle(ticks, now);
});
EM_JS(void, chibi_web_screen_size, (int* width, int* height), {
    const page = Module.chibiPage || {};
    HEAP32[width >> 2] = page.width | 0;
    HEAP32[height >> 2] = page.height | 0;
});
EM_JS(double, chibi_web_pixel_ratio, (), { return (Module.chibiPage && Module.chibiPage.pixelRatio) || 1; });
// The desktop picture the page chose, as the screen's pixels (0x00RRGGBB); nothing leaves black.
EM_JS(void, chibi_web_desktop, (uint32_t* pixels, int width, int height), {
    const page = Module.chibiPage || {};
    const rgba = page.desktop ? page.desktop(width, height) : null;
    if (!rgba) return;
    const out = new Uint32Array(HEAPU8.buffer, pixels, width * height);
    for (let i = 0, j = 0; i < out.length; ++i, j += 4) out[i] = (rgba[j] << 16) | (rgba[j + 1] << 8) | rgba[j + 2];
});
// Asks the page for the next animation frame, on which the module draws what changed since the
// last one: the browser shows the canvas at most once per display frame, however often the
// saver presents meanwhile. False when there is no canvas to draw on.
EM_JS(int, chibi_web_ask_frame, (), {
    const page = Module.chibiPage;
    if (!page || !page.screen || !page.frame) return 0;
    page.frame(function() { Module._chibi_web_frame(); });
    return 1;
});
// Puts the rectangles of `rgba` (the screen's size, red, green, blue, alpha bytes) on the screen.
// One ImageData over the module's memory serves every frame; it is made again only when that
// memory grew (which detaches the old buffer) or the buffer moved.
EM_JS(void, chibi_web_put, (const uint8_t* rgba, int width, int height, const int32_t* rects, int count), {
    const page = Module.chibiPage;
    if (!page || !page.screen) return;
    let image = Module.chibiImage;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
        Module.chibiImage = image;
    }
    for (let i = 0, r = rects >> 2; i < count; ++i, r += 4) {
        const left = HEAP32[r], top = HEAP32[r + 1];
        page.screen.put(image, left, top, HEAP32[r + 2] - left, HEAP32[r + 3] - top);
    }
    if (page.drawn) page.drawn();
});
EM_JS(void, chibi_web_shown, (int shown), {
    if (Module.chibiPage && Module.chibiPage.shown) Module.chibiPage.shown(!!shown);
});
EM_JS(int, chibi_web_play, (const char* path, const uint8_t* data, int length, int loop), {
    const page = Module.chibiPage;
    if (!page || !page.sound) return 0;
    return page.sound.play(UTF8ToString(path), HEAPU8.slice(data, data + length), !!loop) ? 1 : 0;
});
EM_JS(void, chibi_web_stop, (), {
    if (Module.chibiPage && Module.chibiPage.sound) Module.chibiPage.sound.stop();
});
// clang-format on

namespace web {

void WaitForPage(double ms) { chibi_web_wait(ms); }
void Wake() { chibi_web_wake(); }
int Option(const char* name, int fallback) { return chibi_web_option(name, fallback); }

}  // namespace web

namespace {

// The C library's streams, not the C++ ones: those would bring their locales into the module,
// two fifths again of its size.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes->resize((size_t)st.st_size);
        ok = fread(&(*bytes)[0], 1, bytes->size(), f) == bytes->size();
    }
    fclose(f);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

class WebBackend;
WebBackend* g_backend = nullptr;  // the run's, which the animation frames draw

class WebBackend : public Backend {
public:
    WebBackend(int width, int height, bool virtualClock, bool haveSeed, int64_t seed)
        : virtual_(virtualClock), haveSeed_(haveSeed), seed_(seed), start_(chibi_web_now()) {
        screen_.Resize(width, height, 0);
        // The browser has no desktop to take a picture of: the page gives one of its own.
        chibi_web_desktop(screen_.view.pixels, width, height);
        g_backend = this;
    }

    ~WebBackend() override {
        if (g_backend == this) g_backend = nullptr;
        web::RemoveInput();
    }

    SurfaceView Screen() override { return screen_.view; }

    uint64_t NowMs() override {
        if (virtual_) return now_;
        double elapsed = chibi_web_now() - start_;
        return elapsed > 0 ? (uint64_t)elapsed : 0;
    }

    int64_t CalendarTime() override {
        if (!haveSeed_) return (int64_t)chibi_web_calendar();
        return seed_ + (int64_t)(NowMs() / 1000);
    }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
        if (web::DeliverInput()) return true;
        if (!virtual_) {
            double ms = -1;
            if (hasDeadline) {
                uint64_t now = NowMs();
                ms = deadline > now ? (double)(deadline - now) : 0;
            }
            web::WaitForPage(ms);
            web::DeliverInput();
            return true;
        }
        // The virtual clock moves only when the page steps it: one step takes it to the next
        // deadline, the way the headless back end's clock moves without a step.
        if (hasDeadline && deadline <= now_) return true;
        for (;;) {
            if (hasDeadline && chibi_web_take_steps()) {
                now_ = deadline;
                ++steps_;
                return true;
            }
            chibi_web_stepped(steps_, (double)now_);
            web::WaitForPage(-1);
            if (web::DeliverInput()) return true;
        }
    }

    void Poll() override { web::DeliverInput(); }

    void WindowShown(HWND window, const RECT&) override {
        if (shownFor_) return;
        shownFor_ = window;
        web::InstallInput(web::Option("wallpaper", 0) != 0, chibi_web_pixel_ratio());
        chibi_web_shown(1);
        int x, y;
        if (web::KnownPointer(&x, &y)) PosixPointerInput(x, y);
        Present({RECT{0, 0, screen_.view.width, screen_.view.height}});
    }

    void WindowDestroyed(HWND window) override {
        if (window != shownFor_) return;
        shownFor_ = nullptr;
        web::RemoveInput();
        chibi_web_shown(0);
    }

    // What changed waits for the page's next animation frame, which draws it all at once (Draw).
    void Present(const std::vector<RECT>& rects) override {
        const SurfaceView& v = screen_.view;
        for (const RECT& rect : rects) {
            const LONG left = std::max<LONG>(rect.left, 0), top = std::max<LONG>(rect.top, 0);
            const LONG right = std::min<LONG>(rect.right, v.width), bottom = std::min<LONG>(rect.bottom, v.height);
            if (right > left && bottom > top) stale_.Add(RECT{left, top, right, bottom});
        }
        if (stale_.Empty() || frameAsked_) return;
        if (chibi_web_ask_frame()) frameAsked_ = true;
        else stale_.Clear();  // no canvas: nothing is shown
    }

    // The animation frame: the screen's pixels in the rectangles that changed since the last
    // frame, converted into the one buffer that mirrors the screen and put on the page's.
    void Draw() {
        frameAsked_ = false;
        if (stale_.Empty()) return;
        const SurfaceView& v = screen_.view;
        if (rgba_.size() != (size_t)v.width * v.height) rgba_.assign((size_t)v.width * v.height, 0);
        const std::vector<RECT>& rects = stale_.Rects();
        for (const RECT& r : rects) {
            for (int y = r.top; y < r.bottom; ++y) {
                const uint32_t* in = v.Row(y) + r.left;
                uint32_t* out = rgba_.data() + (size_t)y * v.width + r.left;
                // The canvas takes red, green, blue, alpha bytes; the screen's pixels are 0x00RRGGBB.
                for (int x = 0, w = r.right - r.left; x < w; ++x) {
                    const uint32_t p = in[x];
                    out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
                }
            }
        }
        static_assert(sizeof(RECT) == 4 * sizeof(int32_t), "the page reads RECTs as four 32-bit numbers");
        chibi_web_put((const uint8_t*)rgba_.data(), v.width, v.height, (const int32_t*)rects.data(), (int)rects.size());
        stale_.Clear();
    }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        // The tune is read once per request from the module's files; the page decodes it once.
        std::string bytes;
        if (!ReadWholeFile(path, &bytes) || bytes.empty()) return FALSE;
        return chibi_web_play(path.c_str(), (const uint8_t*)bytes.data(), (int)bytes.size(), (flags & SND_LOOP) ? 1 : 0) ? TRUE : FALSE;
    }

    BOOL StopSound() override {
        chibi_web_stop();
        return TRUE;
    }

    DialogPresenter& Dialogs() override { return WebDialogPresenter(); }

private:
    OwnedSurface screen_;
    Region stale_;                // changed since the last animation frame
    bool frameAsked_ = false;
    std::vector<uint32_t> rgba_;  // the screen's pixels, as the page's canvases take them
    bool virtual_;
    bool haveSeed_;
    int64_t seed_;
    double start_;
    uint64_t now_ = 0;
    int steps_ = 0;
    HWND shownFor_ = nullptr;
};

// The settings of this run the page's address asks for (girls=, size=, speed=, background=,
// sound=) are written to a copy of the settings directory, which the run reads instead: the
// stored settings stay as they are, as with the recorder's overrides.
void ApplyRunSettings() {
    static const struct {
        const char* option;
        const char* key;
    } kOverrides[] = {{"girls", "GirlNum"}, {"size", "GirlSize"}, {"speed", "GirlSpeed"},
                      {"background", "Background"}, {"sound", "CheckSound"}};
    bool any = false;
    for (const auto& o : kOverrides) any = any || web::Option(o.option, -1) >= 0;
    if (!any) return;
    const std::string from = PosixWindowsDirectory();
    const std::string to = "/tmp/chibisaver-run";
    mkdir(to.c_str(), 0700);
    std::string bytes;
    for (const char* name : {"chibisaver.INI", "KUMORINE2.INI"})
        if (!from.empty() && ReadWholeFile(from + "/" + name, &bytes))
            WriteWholeFile(to + "/" + name, bytes);
    SetWindowsDirectoryOverride(to);
    for (const auto& o : kOverrides) {
        int value = web::Option(o.option, -1);
        if (value < 0) continue;
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        WritePrivateProfileStringA("Config", o.key, text, "chibisaver.INI");
    }
}

}  // namespace

// The page's animation frame, which the back end asked for.
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_frame() {
    if (g_backend) g_backend->Draw();
}

std::unique_ptr<Backend> CreateWebBackend(std::string* whyNot) {
    int width = 0, height = 0;
    chibi_web_screen_size(&width, &height);
    if (width <= 0 || height <= 0) {
        if (whyNot) *whyNot = "the page gave the saver no screen";
        return nullptr;
    }
    ApplyRunSettings();
    const double seed = chibi_web_option_number("seed", -1);
    return std::make_unique<WebBackend>(width, height, web::Option("virtual", 0) != 0, seed >= 0,
                                        seed >= 0 ? (int64_t)seed : 0);
}
