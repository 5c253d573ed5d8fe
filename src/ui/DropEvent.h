#pragma once

/// Told after a path was dropped onto a drop-accepting edit field (taken or refused).
class IDropEvent {
  public:
    virtual ~IDropEvent() = default;
    virtual int OnDrop(int dropId) = 0;
};
