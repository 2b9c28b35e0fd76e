// Framework wrappers of device contexts and GDI objects.
#include "afx.h"

#include <map>

// Temporary wrappers made by FromHandle for handles that no framework object owns. They are
// kept for the life of the process and never delete their handles.
struct AfxGdiTemporaries {
    // Keyed by handle value, so asking twice for the same handle gives the same wrapper. Attach
    // adds nothing here: a handle held by an ordinary framework object still gets a separate
    // wrapper.
    std::map<HGDIOBJ, CGdiObject*> objects;
    std::map<HDC, CDC*> dcs;
    static AfxGdiTemporaries& Get() {
        // Allocated once and never deleted, so the wrappers outlast even static objects destroyed
        // at exit.
        static AfxGdiTemporaries* t = new AfxGdiTemporaries;
        return *t;
    }
    template <class T>
    static T* Object(HGDIOBJ handle) {
        if (!handle) return nullptr;
        auto& objects = Get().objects;
        auto it = objects.find(handle);
        if (it != objects.end()) return static_cast<T*>(it->second);
        T* wrapper = new T;
        wrapper->m_hObject = handle;
        // Marks the wrapper as a non-owner, which makes its destructor leave the handle alone.
        wrapper->temporary_ = true;
        objects[handle] = wrapper;
        return wrapper;
    }
};

CGdiObject::~CGdiObject() {
    if (!temporary_) DeleteObject();
}

// Refuses a null handle, and refuses a second one while the first is still held, so the held
// handle is never overwritten.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first leaves the member null whatever the platform call returns, so a later call
    // or the destructor does not delete the handle again.
    HGDIOBJ object = Detach();
    return ::DeleteObject(object);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return AfxGdiTemporaries::Object<CBitmap>(bitmap); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CPalette* CPalette::FromHandle(HPALETTE palette) { return AfxGdiTemporaries::Object<CPalette>(palette); }

BOOL CPalette::CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }

CBrush* CBrush::FromHandle(HBRUSH brush) { return AfxGdiTemporaries::Object<CBrush>(brush); }

// Deletes only a context that is still attached and owned. The paint and client classes detach
// theirs beforehand, because such a context must be ended or released, not deleted.
CDC::~CDC() {
    if (m_hDC && !temporary_) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC dc) {
    if (!dc) return nullptr;
    auto& dcs = AfxGdiTemporaries::Get().dcs;
    auto it = dcs.find(dc);
    if (it != dcs.end()) return it->second;
    CDC* wrapper = new CDC;
    wrapper->m_hDC = dc;
    wrapper->temporary_ = true;
    dcs[dc] = wrapper;
    return wrapper;
}

BOOL CDC::Attach(HDC dc) {
    if (!dc || m_hDC) return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

// A null `dc` gives a memory context compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

// Returns the previous selection as a temporary wrapper, to be passed back later to restore it.
// Its address differs from that of the framework object owning the bitmap, so compare handles, not
// pointers.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!m_hDC || !bitmap) return nullptr;
    return CBitmap::FromHandle((HBITMAP)::SelectObject(m_hDC, bitmap->m_hObject));
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (!m_hDC || !brush) return nullptr;
    return CBrush::FromHandle((HBRUSH)::SelectObject(m_hDC, brush->m_hObject));
}

// Unlike the SelectObject overloads, passes a null palette on to the platform as a null handle.
CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
    if (!m_hDC) return nullptr;
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, palette ? (HPALETTE)palette->m_hObject : nullptr, forceBackground));
}

// `window` must not be null. Its handle is copied because EndPaint needs the same window and
// `m_ps` that BeginPaint got.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // Empties the member so that the base destructor, which runs next, finds nothing to delete.
    Detach();
}

// A null window gives the context of the whole screen.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
