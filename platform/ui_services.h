// UI services: the one way core code (no wx) shows a message, asks a
// question, reports progress with Cancel, or lets the user interface breathe
// during a wait. The GUI installs its wx implementation at start-up; tests
// install a recording one. Until one is installed a headless implementation
// answers: messages go to stderr, questions are answered "no", progress is
// never cancelled and pumping does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvix {

// None: a plain box with no icon.
enum class MsgIcon { Information, Error, Warning, Question, None };

// Progress of one long operation; destroyed when the operation ends.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetRange(long lower, long upper, long step) = 0;
    virtual void SetText(const std::string& textUtf8) = 0;
    virtual void StepIt() = 0;
    // Handles pending input; false once the user has pressed Cancel (or Esc).
    virtual bool PeekAndPump() = 0;
    virtual bool IsCancelled() const = 0;
    // Runs once when the user cancels, as soon as the click is handled
    // (also inside a wait that pumps messages), before the operation sees
    // IsCancelled: a board exchange clears its active flag here, which ends
    // its waiting read.
    virtual void SetCancelHandler(std::function<void()> handler) { (void)handler; }
};

class IUiServices {
public:
    virtual ~IUiServices() = default;
    // Texts are UTF-8. The caption is the program's name unless given.
    virtual void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The same with No as the default answer (Enter declines): for a
    // question whose Yes destroys something.
    virtual bool AskYesNoDefaultNo(const std::string& text, const std::string& caption) {
        return AskYesNo(text, caption);
    }
    virtual std::unique_ptr<IProgress> BeginProgress(const std::string& title) = 0;
    // Dispatches every pending event of the user-interface thread.
    virtual void PumpMessages() = 0;
};

// The installed services (never null). Install before any worker starts.
IUiServices& Ui();

// A box's text as the console writes it: "[caption] text" (the text alone
// when there is no caption), no line of it ending in a blank.
std::string ConsoleMessageText(const std::string& caption, const std::string& text);
// Installs `services` (nullptr restores the headless implementation) and
// returns the previous one. The caller keeps ownership.
IUiServices* SetUiServices(IUiServices* services);

// The program's caption for message boxes.
inline constexpr const char* kAppCaption = "Orvix";

} // namespace orvix
