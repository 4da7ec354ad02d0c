/*
 * Keeps one atomic pointer to the installed UI services. Ui() reads it on each call and
 * SetUiServices swaps it; a null argument puts the built-in headless object back, so the pointer
 * is never null. That object writes messages and questions to stderr.
 */
#include "ui_services.h"

#include "reasons.h"

#include <atomic>
#include <cstdio>

namespace orvix {
namespace {

class HeadlessProgress final : public IProgress {
public:
    void SetRange(long, long, long) override {}
    void SetText(const std::string&) override {}
    void StepIt() override {}
    bool PeekAndPump() override { return true; }
    bool IsCancelled() const override { return false; }
};

// A box's text as console lines: some table texts end in a blank (a box
// does not show it), which a console line must not.
std::string WithoutTrailingBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Blanks and tabs are taken off before each line break as well as at the end: "a \nb "
        // gives "a\nb".
        if (c == '\n')
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}

class HeadlessUi final : public IUiServices {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), WithoutTrailingBlanks(text).c_str());
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "[%s] %s %s\n", caption.c_str(), WithoutTrailingBlanks(text).c_str(),
                     ReasonText(Reason::AnsweredNo).c_str());
        return false;
    }
    std::unique_ptr<IProgress> BeginProgress(const std::string&) override {
        return std::make_unique<HeadlessProgress>();
    }
    void PumpMessages() override {}
};

HeadlessUi g_headless;
std::atomic<IUiServices*> g_ui{&g_headless};

} // namespace

// The acquire pairs with the release in SetUiServices, so a thread that sees a new pointer also
// sees the object built behind it.
IUiServices& Ui() { return *g_ui.load(std::memory_order_acquire); }

IUiServices* SetUiServices(IUiServices* services) {
    IUiServices* previous = g_ui.exchange(services ? services : &g_headless, std::memory_order_acq_rel);
    // The headless object is reported as nullptr; passing that back to SetUiServices restores it.
    return previous == &g_headless ? nullptr : previous;
}

} // namespace orvix
