// A dialog runner for tests: answers each Run from a script of expected
// dialogs, and records what every dialog was given.
#pragma once

#include "../dialog_runner.h"

#include <deque>

namespace orvix::test {

class ScriptedDialogs final : public IDialogRunner {
public:
    struct Step {
        int dialogId = 0;
        bool ok = false;
        DialogValues out;  // merged into the values on OK
    };

    void Expect(int dialogId, bool ok, DialogValues out = {}) { script.push_back({dialogId, ok, std::move(out)}); }

    bool Run(int dialogId, DialogValues& values) override {
        given.push_back({dialogId, values});
        if (script.empty() || script.front().dialogId != dialogId) {
            ++unexpected;
            return false;
        }
        Step s = std::move(script.front());
        script.pop_front();
        if (!s.ok) return false;
        for (auto& [k, v] : s.out.ints) values.ints[k] = v;
        for (auto& [k, v] : s.out.strings) values.strings[k] = v;
        for (auto& [k, v] : s.out.arrays) values.arrays[k] = v;
        return true;
    }

    std::deque<Step> script;
    std::vector<std::pair<int, DialogValues>> given;
    int unexpected = 0;
};

} // namespace orvix::test
