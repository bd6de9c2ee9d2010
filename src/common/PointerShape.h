#pragma once

// The main window's pointer shapes, one for the whole window at a time.
namespace PointerShape {
constexpr int Arrow = 0;
constexpr int Busy = 11;
constexpr int Hand = 99;
} // namespace PointerShape

// What a subsystem needs of the window's pointer: read it (the busy test) and
// set it (busy while a scan or batch works, arrow after).
class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int shape) = 0;
    bool isBusy() const { return mousePointer() == PointerShape::Busy; }
};
