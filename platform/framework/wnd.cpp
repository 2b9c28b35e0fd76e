// Framework windows: the handle map, window creation through the framework's window procedure,
// message-map dispatch and the default handling.
#include "afx.h"

#include <map>

// Ties window handles to CWnd objects and routes each message to the object's message map.
// CreateEx leaves the object in `creating`, AfxWndProc attaches it on the window's first message,
// and from then on WindowProc tries OnWndMsg and falls back to DefWindowProc. The maps, the object
// under creation and the current message live in one record shared by the whole process. After
// WM_NCDESTROY the object is detached first and told through PostNcDestroy last.
struct AfxThreadState {
    std::map<HWND, CWnd*> permanent;
    std::map<HWND, CWnd*> temporaries;
    CWnd* creating = nullptr;
    // The message being processed, for Default().
    struct Current {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } current{};

    static AfxThreadState& Get() {
        // Never destroyed: window objects may outlive the statics of other files.
        static AfxThreadState* state = new AfxThreadState;
        return *state;
    }
};

CWnd::~CWnd() {
    // Taking the handle out of the map keeps later messages from reaching a dead object; the
    // window itself is not destroyed here.
    if (m_hWnd && !temporary_) {
        AfxThreadState::Get().permanent.erase(m_hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    auto& state = AfxThreadState::Get();
    auto it = state.permanent.find(window);
    return it == state.permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (!window) return nullptr;
    if (CWnd* permanent = FromHandlePermanent(window)) return permanent;
    auto& state = AfxThreadState::Get();
    auto it = state.temporaries.find(window);
    if (it != state.temporaries.end()) return it->second;
    CWnd* wrapper = new CWnd;
    wrapper->m_hWnd = window;
    wrapper->temporary_ = true;
    state.temporaries[window] = wrapper;
    return wrapper;
}

BOOL CWnd::Attach(HWND window) {
    // An object holds one handle at a time, so a second Attach fails until Detach has cleared the
    // first.
    if (!window || m_hWnd) return FALSE;
    m_hWnd = window;
    AfxThreadState::Get().permanent[window] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (window) AfxThreadState::Get().permanent.erase(window);
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, LPVOID parameter) {
    auto& state = AfxThreadState::Get();
    // A WM_CREATE handler may create child windows through CreateEx before this call returns, so
    // the outer object is put back afterwards.
    CWnd* outer = state.creating;
    state.creating = this;
    HWND window = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height,
                                    parent, menu, AfxGetInstanceHandle(), parameter);
    state.creating = outer;
    return window != nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& state = AfxThreadState::Get();
    CWnd* wnd = FromHandlePermanent(window);
    // The m_hWnd test lets the object claim only one window: once attached, it is not given to
    // another unknown handle that gets a message during the same creation.
    if (!wnd && state.creating && !state.creating->m_hWnd) {
        // The first message of a window that CreateEx is making: attach its object now, so
        // that WM_CREATE already reaches the message map.
        wnd = state.creating;
        wnd->Attach(window);
    }
    if (!wnd) return ::DefWindowProcA(window, message, wParam, lParam);

    // Handlers may send further messages and re-enter this procedure. Restoring the saved message
    // lets Default() in the outer handler still pass on its own message.
    AfxThreadState::Current saved = state.current;
    state.current = {window, message, wParam, lParam};
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    state.current = saved;

    if (message == WM_NCDESTROY) {
        // The window's last message: the object lets go of the handle and may delete itself.
        wnd->Detach();
        // PostNcDestroy may delete the object, so `wnd` must not be used after it; the result is
        // already in a local.
        wnd->PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    auto& current = AfxThreadState::Get().current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

// The walk goes from the most derived map to its bases and the first match wins, so a derived
// entry hides a base entry for the same message. OnCommand sees WM_COMMAND before the maps do.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && OnCommand(wParam, lParam)) {
        *result = 1;
        return TRUE;
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->handler; ++entry) {
            if (entry->nMessage != message) continue;
            // Command entries match on the ID with a zero high word: for entry 100, wParam
            // 0x00000064 matches, while 0x00010064 carries notification code 1 and is passed over.
            if (message == WM_COMMAND && (entry->nID != LOWORD(wParam) || HIWORD(wParam) != 0)) continue;
            *result = entry->handler(this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::PostNcDestroy() {
    if (temporary_) delete this;
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // An entry with a null handler ends a table; this root map holds nothing else and has no base,
    // so the walk stops here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::map<std::string, std::string>* names = new std::map<std::string, std::string>;
    char name[96];
    // The name is built from the arguments, so equal arguments find the same class again.
    snprintf(name, sizeof name, "Afx:%lx:%x:%lx:%lx:%lx", (unsigned long)(UINT_PTR)AfxGetInstanceHandle(),
             classStyle, (unsigned long)(UINT_PTR)cursor, (unsigned long)(UINT_PTR)background,
             (unsigned long)(UINT_PTR)icon);
    // The class is registered when the window system does not know it (yet, or any more).
    auto it = names->find(name);
    WNDCLASSA wc{};
    if (it != names->end() && ::GetClassInfoA(AfxGetInstanceHandle(), name, &wc)) return it->second.c_str();
    wc = WNDCLASSA{};
    wc.style = classStyle;
    wc.lpfnWndProc = &CWnd::AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    ::RegisterClassA(&wc);
    // The name is returned from the map, not from the local buffer, so the pointer outlives the
    // call.
    return (*names)[name] = name, (*names)[name].c_str();
}
