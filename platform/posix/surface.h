// A surface: width, height, stride and 32-bit pixels (0x00RRGGBB, the byte order of a 32-bit
// DIB: blue, green, red, unused), with bounds-checked access. The drawing code works on these.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <stdlib.h>
#include <sys/mman.h>

#include <new>
#include <vector>

// An allocator for pixel storage: a surface of a few megabytes and more lies on huge pages where
// the system has them, so that walking its rows does not miss the address cache on every row.
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}
    static constexpr size_t kHuge = size_t(2) << 20;
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= kHuge) {
            const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
            if (posix_memalign(&p, kHuge, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
            madvise(p, rounded, MADV_HUGEPAGE);
#endif
        } else {
            p = malloc(bytes ? bytes : 1);
            if (!p) throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { free(p); }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const PixelAllocator<U>&) const {
        return false;
    }
};
using PixelStorage = std::vector<uint32_t, PixelAllocator<uint32_t>>;

struct SurfaceView {
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;  // pixels from one row to the next; negative for bottom-up storage
    uint32_t* pixels = nullptr;

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t* Row(int y) const { return pixels + y * stride; }
    uint32_t Get(int x, int y) const { return Contains(x, y) ? Row(y)[x] : 0; }
    void Set(int x, int y, uint32_t value) const {
        if (Contains(x, y)) Row(y)[x] = value;
    }
    bool Empty() const { return !pixels || width <= 0 || height <= 0; }
};

// A surface that owns its pixels, stored top row first.
struct OwnedSurface {
    PixelStorage storage;
    SurfaceView view;

    void Resize(int width, int height, uint32_t fill = 0) {
        if (width < 0) width = 0;
        if (height < 0) height = 0;
        storage.assign((size_t)width * (size_t)height, fill);
        view.width = width;
        view.height = height;
        view.stride = width;
        view.pixels = storage.empty() ? nullptr : storage.data();
    }
};
