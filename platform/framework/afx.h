// Our own small application framework over the Win32 subset: the application object, windows
// with message maps, device-context and GDI-object wrappers, and profile access. It compiles
// unchanged over the real Win32 API and over our Linux subset.
#pragma once
#include "../win32.h"
#include <string>

class CWnd;
class CDC;
class CScrollBar;
class CDataExchange;

// --- message maps -------------------------------------------------------------------------------

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
};

// A message-map entry calls its handler through a small function that knows the handler's class
// and signature; it returns the message's result.
typedef LRESULT (*AFX_HANDLER)(CWnd* window, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nID;  // for WM_COMMAND: the control or command id
    AFX_HANDLER handler;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                      \
public:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static_assert(sizeof(ThisClass) > 0, "complete class");                       \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                      \
    {0, 0, nullptr}                                                                            \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                        \
    }

#define AFX_THIS(w) static_cast<ThisClass*>(w)
#define ON_WM_CREATE() \
    {WM_CREATE, 0, [](CWnd* w, WPARAM, LPARAM l) -> LRESULT { return AFX_THIS(w)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l)); }},
#define ON_WM_PAINT() {WM_PAINT, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { AFX_THIS(w)->OnPaint(); return 0; }},
#define ON_WM_TIMER() {WM_TIMER, 0, [](CWnd* w, WPARAM p, LPARAM) -> LRESULT { AFX_THIS(w)->OnTimer((UINT_PTR)p); return 0; }},
#define ON_WM_DESTROY() {WM_DESTROY, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { AFX_THIS(w)->OnDestroy(); return 0; }},
// The bar is the framework object attached to the sending control, if any.
#define ON_WM_HSCROLL()                                                                              \
    {WM_HSCROLL, 0, [](CWnd* w, WPARAM p, LPARAM l) -> LRESULT {                                     \
         AFX_THIS(w)->OnHScroll(LOWORD(p), HIWORD(p), static_cast<CScrollBar*>(CWnd::FromHandlePermanent((HWND)l))); \
         return 0;                                                                                   \
     }},
#define ON_COMMAND(id, member) {WM_COMMAND, (UINT)(id), [](CWnd* w, WPARAM, LPARAM) -> LRESULT { AFX_THIS(w)->member(); return 0; }},

// --- text ---------------------------------------------------------------------------------------

// The little of a string class the profile operations need.
class CString {
public:
    CString() = default;
    CString(LPCSTR text) : text_(text ? text : "") {}
    int GetLength() const { return (int)text_.size(); }
    bool IsEmpty() const { return text_.empty(); }
    operator LPCSTR() const { return text_.c_str(); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// --- windows ------------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The framework object of a window: the permanent one when there is one, otherwise a
    // temporary wrapper that the framework keeps. None for none.
    static CWnd* FromHandle(HWND window);
    static CWnd* FromHandlePermanent(HWND window);
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    BOOL Attach(HWND window);
    HWND Detach();

    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu, LPVOID parameter = nullptr);
    virtual BOOL DestroyWindow();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy();
    // The default handling of the message being processed.
    LRESULT Default();

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Handlers whose base behaviour is the default handling.
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);

    // Thin wrappers.
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure) {
        return ::SetTimer(m_hWnd, id, elapse, procedure);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

    // The window procedure of every framework window class.
    static LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    friend struct AfxThreadState;
    bool temporary_ = false;
};

// Registers (once per distinct set of values) a window class served by the framework and
// returns its name.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// --- GDI objects --------------------------------------------------------------------------------

class CGdiObject : public CCmdTarget {
public:
    HGDIOBJ m_hObject = nullptr;
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

protected:
    bool temporary_ = false;
    friend struct AfxGdiTemporaries;
};

class CBitmap : public CGdiObject {
public:
    static CBitmap* FromHandle(HBITMAP bitmap);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    operator HBITMAP() const { return (HBITMAP)m_hObject; }
};

class CPalette : public CGdiObject {
public:
    static CPalette* FromHandle(HPALETTE palette);
    BOOL CreatePalette(const LOGPALETTE* palette);
    UINT GetNearestPaletteIndex(COLORREF colour) const {
        return ::GetNearestPaletteIndex((HPALETTE)m_hObject, colour);
    }
    operator HPALETTE() const { return (HPALETTE)m_hObject; }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    static CBrush* FromHandle(HBRUSH brush);
    operator HBRUSH() const { return (HBRUSH)m_hObject; }
};

class CDC : public CCmdTarget {
public:
    HDC m_hDC = nullptr;
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    static CDC* FromHandle(HDC dc);
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    CBitmap* SelectObject(CBitmap* bitmap);
    CBrush* SelectObject(CBrush* brush);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) {
        return ::PatBlt(m_hDC, x, y, width, height, rop);
    }
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, rop);
    }
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? (HBRUSH)brush->m_hObject : nullptr); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

protected:
    bool temporary_ = false;
    friend struct AfxGdiTemporaries;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// --- the application ----------------------------------------------------------------------------

class CWinThread : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

protected:
    int exitCode_ = 0;
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = 0;

    int Run() override;
    int ExitInstance() override;

    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

    // Start-up as the framework performs it: records the instance, the command-line tail and the
    // show command, names the default profile file after the executable's title. Kept public so
    // that tools and tests can start an application object the way the platform does.
    void SetUpFromCommandLine(HINSTANCE instance, LPCSTR fullCommandLine, int showCommand);

private:
    std::string cmdLineStorage_;
    std::string exeNameStorage_;
    std::string profileNameStorage_;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// The argument count and vector of the process, split by the run-time library's rules.
int AfxGetArgc();
char** AfxGetArgv();
void AfxSetArguments(int argc, char** argv);

// The command-line tail: the full command line without the program name. The program name is a
// double-quoted text (up to and including the closing quote) or a run of characters above the
// blank; every character from 1 to 32 after it is skipped.
LPCSTR AfxCommandLineTail(LPCSTR fullCommandLine);

// The run-time library's splitting of a command line into arguments.
int AfxSplitCommandLine(LPCSTR commandLine, std::string* args, int maxArgs);

// Runs the application object from start-up to exit: InitInstance, then Run or not, then
// ExitInstance. Returns the process exit code.
int AfxWinMain(HINSTANCE instance, LPCSTR fullCommandLine, int showCommand);
