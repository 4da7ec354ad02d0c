// What the application shell, the renderer and the compiler use of the board
// link: the link-related members and commands of the main frame. The main
// frame implements it; tests use the fake in testing/fake_services.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

// A board's storage table as the item-file compile reads it.
struct StorageTableView {
    uint8_t formatState = 0;  // 0 and 1: the storage is not formatted
    std::vector<uint16_t> fileNumbers;
};

class ILinkServices {
public:
    virtual ~ILinkServices() = default;
    // Main window title: the application title, then " - " and `name`
    // (UTF-8) when it is not empty.
    virtual void SetDocumentTitle(const std::string& name) = 0;
    // Default link state; called once while the main window is created.
    virtual void InitLinkDefaults() = 0;
    // True when the board link is open (opening it as the link kind asks).
    virtual bool EnsureLinkOpen() = 0;
    virtual bool IsLinkOpen() const = 0;
    // 1 while a board command or transfer runs; a second one must not start.
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;
    // Empties the receive ring of the current transport.
    virtual void ResetReceiveRing() = 0;
    // Fetches, parses and pushes external information; the result is ignored
    // by the shell's callers.
    virtual int FetchExternalInfo(const std::string& source, const std::string& localFile, int push) = 0;
    // The item-file compile's exchanges with the board.
    virtual bool ReadStorageTable(StorageTableView& table) = 0;
    virtual bool FormatStorage() = 0;
    // Byte limit of one part of an item board file (500000 until the board
    // link lowers it for small-memory boards).
    virtual int MaxPartBytes() const = 0;
};

} // namespace orvix
