// The page's dialog presenter: one HTML control per template control, placed at the template's
// rectangle converted from dialog units with the template font's metrics, measured on the page.
// As with the desktop's toolkit, the controls only show and collect: the state lives in the
// control records, and every gesture goes through the dialog manager's gestures, so the dialog
// sees the messages the platform sends.
#include "web.h"

#include "platform/posix/user_dialog.h"
#include "platform/posix/user_internal.h"

#include <emscripten.h>

#include <algorithm>
#include <map>
#include <string>

// clang-format off
EM_JS(void, chibi_web_dialog_units, (const char* font, int points, int* x, int* y), {
    const page = Module.chibiPage;
    const u = page && page.dialog ? page.dialog.units(UTF8ToString(font), points) : null;
    if (!u) return;
    HEAP32[x >> 2] = u.x;
    HEAP32[y >> 2] = u.y;
});
EM_JS(int, chibi_web_dialog_open, (const char* caption, int width, int height, const char* font, int points, int closeBox), {
    const page = Module.chibiPage;
    if (!page || !page.dialog) return 0;
    page.dialog.open(Module, UTF8ToString(caption), width, height, UTF8ToString(font), points, !!closeBox);
    return 1;
});
EM_JS(void, chibi_web_dialog_control, (int index, int kind, int x, int y, int width, int height, const char* text,
                                      int tabStop, int group, int isDefault), {
    Module.chibiPage.dialog.control(index, kind, x, y, width, height, UTF8ToString(text), !!tabStop, group, !!isDefault);
});
EM_JS(void, chibi_web_dialog_state, (int index, int check, int min, int max, int pos), {
    Module.chibiPage.dialog.state(index, check, min, max, pos);
});
EM_JS(void, chibi_web_dialog_focus, (int index), { Module.chibiPage.dialog.focus(index); });
EM_JS(void, chibi_web_dialog_close, (), { Module.chibiPage.dialog.close(); });
EM_JS(int, chibi_web_page_width, (), { return (Module.chibiPage && Module.chibiPage.width) | 0; });
EM_JS(int, chibi_web_page_height, (), { return (Module.chibiPage && Module.chibiPage.height) | 0; });
// clang-format on

namespace {

// What the page's controls are, in the page's terms (web/chibisaver-page.js knows the numbers).
enum PageKind { kButton = 0, kCheckBox = 1, kRadio = 2, kGroupBox = 3, kScrollBar = 4, kStatic = 5 };

struct Shown {
    HWND dialog = nullptr;
    std::vector<HWND> controls;  // in template order
    std::map<HWND, bool> dragging;
    std::map<HWND, int> lastThumb;
};

Shown* shown = nullptr;

void SyncAll() {
    if (!shown) return;
    for (size_t i = 0; i < shown->controls.size(); ++i) {
        WindowRec* w = PosixWindow(shown->controls[i]);
        if (!w) continue;
        chibi_web_dialog_state((int)i, w->checkState, w->scrollMin, w->scrollMax, w->scrollPos);
    }
}

void OnControlChanged(HWND) { SyncAll(); }

HWND ControlAt(int index) {
    if (!shown || index < 0 || index >= (int)shown->controls.size()) return nullptr;
    return shown->controls[(size_t)index];
}

bool Ended() {
    WindowRec* w = shown ? PosixWindow(shown->dialog) : nullptr;
    return !w || w->dialogEnded;
}

}  // namespace

// The page's gestures on the dialog's controls: what the desktop toolkit's signals do. Returns
// whether the page should keep the key from the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int chibi_web_dialog_event(int kind, int index, int a, int b) {
    if (!shown || Ended()) return 0;
    HWND h = ControlAt(index);
    int handled = 0;
    switch (kind) {
    case 0:  // a click on a button, a check box or a radio button
        if (h) PosixDialogClick(h);
        break;
    case 1: {  // a scroll bar: a = code, b = the thumb for the drags
        WindowRec* w = PosixWindow(h);
        if (!w) break;
        int thumb = 0;
        if (a == SB_THUMBTRACK) {
            thumb = std::max(w->scrollMin, std::min(b, w->scrollMax));
            shown->dragging[h] = true;
            shown->lastThumb[h] = thumb;
        }
        if (a == SB_ENDSCROLL && shown->dragging[h]) {
            shown->dragging[h] = false;
            PosixDialogScroll(h, SB_THUMBPOSITION, shown->lastThumb[h]);
        }
        PosixDialogScroll(h, a, thumb);
        break;
    }
    case 2:  // a key: a = WM_KEYDOWN or WM_KEYUP, b = the virtual key; index -1: the dialog
        handled = PosixDialogKey(shown->dialog, h ? h : shown->dialog, (UINT)a, b) ? 1 : 0;
        break;
    case 3:  // the close box: the system command that the dialog turns into Cancel
        SendMessageA(shown->dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case 4:  // the page moved the focus to a control
        if (h) SetFocus(h);
        break;
    default:
        break;
    }
    SyncAll();
    if (Ended()) web::Wake();
    return handled;
}

namespace {

class WebDialogs : public DialogPresenter {
public:
    bool Screen(int* width, int* height, std::string* whyNot) override {
        *width = chibi_web_page_width();
        *height = chibi_web_page_height();
        if (*width > 0 && *height > 0) return true;
        if (whyNot) *whyNot = "the page gave the dialog no room";
        return false;
    }

    DialogBaseUnits BaseUnits(const char* font, int points) override {
        auto key = std::make_pair(std::string(font ? font : ""), points);
        if (auto it = units_.find(key); it != units_.end()) return it->second;
        DialogBaseUnits units;
        chibi_web_dialog_units(font ? font : "", points, &units.x, &units.y);
        return units_[key] = units;
    }

    bool Run(HWND dialog, const DialogTemplate& t, HWND focus, std::string* whyNot) override {
        WindowRec* d = PosixWindow(dialog);
        if (!d || d->children.size() != t.controls.size()) {
            if (whyNot) *whyNot = "the dialog's controls do not match its template";
            return false;
        }
        const DialogBaseUnits units = BaseUnits(t.font, t.points);
        const RECT client = PosixDialogUnitsToPixels(units, 0, 0, t.width, t.height);
        if (!chibi_web_dialog_open(t.caption, client.right, client.bottom, t.font ? t.font : "", t.points,
                                   (t.style & WS_SYSMENU) ? 1 : 0)) {
            if (whyNot) *whyNot = "the page shows no dialogs";
            return false;
        }
        Shown state;
        state.dialog = dialog;
        state.controls = d->children;
        shown = &state;
        int group = -1;
        for (size_t i = 0; i < t.controls.size(); ++i) {
            HWND h = d->children[i];
            WindowRec* c = PosixWindow(h);
            const ControlKind kind = PosixControlKind(h);
            int pageKind = kStatic;
            switch (kind) {
            case ControlKind::PushButton: pageKind = kButton; break;
            case ControlKind::CheckBox: pageKind = kCheckBox; break;
            case ControlKind::RadioButton: pageKind = kRadio; break;
            case ControlKind::GroupBox: pageKind = kGroupBox; break;
            case ControlKind::ScrollBar: pageKind = kScrollBar; break;
            case ControlKind::Static: pageKind = kStatic; break;
            }
            // A radio group starts at a button with WS_GROUP or after any control that is not one.
            if (kind == ControlKind::RadioButton) {
                if ((t.controls[i].style & WS_GROUP) || group < 0) group = (int)i;
            } else {
                group = -1;
            }
            const bool isDefault =
                kind == ControlKind::PushButton && (t.controls[i].style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            chibi_web_dialog_control((int)i, pageKind, c->rect.left, c->rect.top, c->rect.right - c->rect.left,
                                     c->rect.bottom - c->rect.top, t.controls[i].text,
                                     (t.controls[i].style & WS_TABSTOP) ? 1 : 0, group, isDefault ? 1 : 0);
        }
        SyncAll();
        PosixSetDialogObserver(&OnControlChanged);
        for (size_t i = 0; i < state.controls.size(); ++i)
            if (state.controls[i] == focus) chibi_web_dialog_focus((int)i);
        while (!Ended()) web::WaitForPage(-1);
        PosixSetDialogObserver(nullptr);
        chibi_web_dialog_close();
        shown = nullptr;
        return true;
    }

private:
    std::map<std::pair<std::string, int>, DialogBaseUnits> units_;
};

}  // namespace

DialogPresenter& WebDialogPresenter() {
    static auto* presenter = new WebDialogs;
    return *presenter;
}
