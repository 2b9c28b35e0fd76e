// The application object: start-up, the message loop, exit, and profile access.
#include "afx.h"

#include <vector>

namespace {
CWinApp* theApp = nullptr;
int argCount = 0;
char** argVector = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return theApp; }
HINSTANCE AfxGetInstanceHandle() { return theApp ? theApp->m_hInstance : nullptr; }

int AfxGetArgc() { return argCount; }
char** AfxGetArgv() { return argVector; }
void AfxSetArguments(int argc, char** argv) {
    argCount = argc;
    argVector = argv;
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
    MSG msg;
    for (;;) {
        BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    exitCode_ = (int)msg.wParam;
    return ExitInstance();
}

int CWinThread::ExitInstance() { return exitCode_; }

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { theApp = this; }

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

int CWinApp::Run() { return CWinThread::Run(); }

int CWinApp::ExitInstance() { return exitCode_; }

LPCSTR AfxCommandLineTail(LPCSTR line) {
    if (!line) return "";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p > ' ') ++p;
    }
    while (*p && *p <= ' ') ++p;
    return reinterpret_cast<LPCSTR>(p);
}

int AfxSplitCommandLine(LPCSTR line, std::string* args, int maxArgs) {
    // The C run-time's rules: blanks separate; double quotes group; 2n backslashes before a
    // quote give n backslashes and the quote toggles grouping; 2n+1 give n and a literal quote;
    // inside a group "" gives a literal quote. The program name is taken up to the next quote
    // or blank, without backslash rules.
    int count = 0;
    const char* p = line ? line : "";
    std::string current;
    // Program name.
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
        if (*p == '"') quoted = !quoted;
        else current += *p;
        ++p;
    }
    if (count < maxArgs) args[count] = current;
    ++count;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        current.clear();
        bool inQuotes = false;
        while (*p && (inQuotes || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                int slashes = 0;
                while (*p == '\\') ++slashes, ++p;
                if (*p == '"') {
                    current.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        current += '"';
                        ++p;
                    }
                } else {
                    current.append(slashes, '\\');
                }
                continue;
            }
            if (*p == '"') {
                if (inQuotes && p[1] == '"') {
                    current += '"';
                    p += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++p;
                continue;
            }
            current += *p++;
        }
        if (count < maxArgs) args[count] = current;
        ++count;
    }
    return count;
}

void CWinApp::SetUpFromCommandLine(HINSTANCE instance, LPCSTR fullCommandLine, int showCommand) {
    m_hInstance = instance;
    cmdLineStorage_ = AfxCommandLineTail(fullCommandLine);
    m_lpCmdLine = &cmdLineStorage_[0];
    m_nCmdShow = showCommand;

    // The executable's title: its file name without directory and extension. The module's name is
    // whatever path started it, and the system starts a screen saver through the short path it
    // keeps for it (CHIB~HJS.SCR): the long name is the one the settings file must follow, so that
    // the dialog and the saver meet in one file however each was started.
    char path[MAX_PATH + 1] = {0};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    char longPath[MAX_PATH + 1] = {0};
    DWORD longLength = ::GetLongPathNameA(path, longPath, MAX_PATH);
    std::string name = longLength > 0 && longLength < MAX_PATH ? longPath : path;
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    exeNameStorage_ = name;
    m_pszExeName = exeNameStorage_.c_str();
    if (!m_pszAppName) m_pszAppName = m_pszExeName;
    if (!m_pszProfileName) {
        profileNameStorage_ = exeNameStorage_ + ".INI";
        m_pszProfileName = profileNameStorage_.c_str();
    }
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
    return ::GetPrivateProfileIntA(section, entry, defaultValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return ::WritePrivateProfileStringA(section, entry, text, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
    std::vector<char> buffer(4096, 0);
    ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer.data(),
                               (DWORD)buffer.size(), m_pszProfileName);
    return CString(buffer.data());
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
    return ::WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
}

int AfxWinMain(HINSTANCE instance, LPCSTR fullCommandLine, int showCommand) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->SetUpFromCommandLine(instance, fullCommandLine, showCommand);
    if (!app->InitInstance()) {
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
