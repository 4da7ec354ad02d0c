// A UI-services implementation for tests: records every message and answer,
// answers questions from a script, and can cancel progress after N steps.
#pragma once

#include "../ui_services.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace orvix::test {

struct RecordedMessage {
    std::string text;
    std::string caption;
    MsgIcon icon;
};

class RecordingUi final : public IUiServices {
public:
    RecordingUi() : m_previous(SetUiServices(this)) {}
    ~RecordingUi() override { SetUiServices(m_previous); }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override {
        const RecordedMessage message{text, caption, icon};
        {
            std::lock_guard lock(m_mutex);
            messages.push_back(message);
        }
        if (onMessage) onMessage(message);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        std::lock_guard lock(m_mutex);
        questions.push_back({text, caption, MsgIcon::Question});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override {
        std::lock_guard lock(m_mutex);
        progressTitles.push_back(title);
        auto progress = std::make_unique<Progress>(*this);
        m_current = progress.get();
        return progress;
    }
    // Cancels the progress begun last, as a click on its Cancel would.
    void CancelProgress() {
        if (m_current) m_current->Cancel();
    }
    void PumpMessages() override {
        ++pumps;
        if (onPump) onPump();
    }

    std::vector<RecordedMessage> messages;
    std::vector<RecordedMessage> questions;
    std::deque<bool> answers;             // answers to the next questions
    std::vector<std::string> progressTitles;
    std::vector<std::string> progressTexts;
    long cancelAfterSteps = -1;           // -1: never cancel
    long steps = 0;
    long pumps = 0;
    std::function<void()> onPump;         // runs on every pump (e.g. to cancel)
    // Runs as each box would open (e.g. to look at the window behind it).
    std::function<void(const RecordedMessage&)> onMessage;

private:
    class Progress final : public IProgress {
    public:
        explicit Progress(RecordingUi& ui) : m_ui(ui) {}
        void SetRange(long, long, long) override {}
        void SetText(const std::string& t) override { m_ui.progressTexts.push_back(t); }
        void StepIt() override {
            ++m_ui.steps;
            if (m_ui.cancelAfterSteps >= 0 && m_ui.steps >= m_ui.cancelAfterSteps) Cancel();
        }
        ~Progress() override {
            if (m_ui.m_current == this) m_ui.m_current = nullptr;
        }
        void SetCancelHandler(std::function<void()> handler) override { m_onCancel = std::move(handler); }
        void Cancel() {
            if (m_cancelled) return;
            m_cancelled = true;
            if (m_onCancel) m_onCancel();
        }
        bool PeekAndPump() override {
            m_ui.PumpMessages();
            return !m_cancelled;
        }
        bool IsCancelled() const override { return m_cancelled; }

    private:
        RecordingUi& m_ui;
        bool m_cancelled = false;
        std::function<void()> m_onCancel;
    };
    Progress* m_current = nullptr;

    std::mutex m_mutex;
    IUiServices* m_previous;
};

} // namespace orvix::test
