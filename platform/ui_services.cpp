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

class HeadlessUi final : public IUiServices {
public:
    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon) override {
        std::fprintf(stderr, "%s\n", ConsoleMessageText(caption, text).c_str());
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "%s\n",
                     ConsoleMessageText(caption, ConsoleMessageText({}, text) + " " + ReasonText(Reason::AnsweredNo))
                         .c_str());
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

std::string ConsoleMessageText(const std::string& caption, const std::string& text) {
    // Box texts keep the blanks their table gives them ("cannot be opened. "),
    // which a box does not show; on a console they would end its lines.
    std::string out = caption.empty() ? std::string() : "[" + caption + "] ";
    out += text;
    std::string trimmed;
    trimmed.reserve(out.size());
    for (char c : out) {
        if (c == '\n')
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
        trimmed += c;
    }
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    return trimmed;
}

IUiServices& Ui() { return *g_ui.load(std::memory_order_acquire); }

IUiServices* SetUiServices(IUiServices* services) {
    IUiServices* previous = g_ui.exchange(services ? services : &g_headless, std::memory_order_acq_rel);
    return previous == &g_headless ? nullptr : previous;
}

} // namespace orvix
