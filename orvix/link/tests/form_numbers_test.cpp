// The typed numbers of every form that sends to a board: each field has
// the range and unit its board record and controller give it, and every
// text that is not a whole number in that range is refused with words that
// name the field, the range and the unit, in each interface language.
#include "orvix/link/board_info_form.h"
#include "orvix/link/calibration_values.h"
#include "orvix/link/special_size.h"

#include "platform/program_paths.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvix;

namespace {

// The unit a field's box must name: none, a text of the string table or
// a static of the field's dialog.
struct Unit {
    // kind decides which lookup Text() makes and whether dialog is read at all. A default Unit is
    // None and gives an empty string, which is what a field without a unit must hold.
    enum { None, String, Dialog } kind = None;
    unsigned id = 0, dialog = 0;
    std::string Text() const {
        // The text is looked up at each call, not when the constant is built, so it follows the
        // language module loaded at that moment.
        return kind == String ? LoadResString(id) : kind == Dialog ? LoadDialogText(dialog, id) : std::string();
    }
};
constexpr Unit kNoUnit{};
constexpr Unit kSeconds{Unit::String, 62873};
constexpr Unit kModules{Unit::String, 62874};
// For a dialog unit the static's id comes before the dialog's: text 11129 of dialog 176.
constexpr Unit kHours{Unit::Dialog, 11129, 176};
constexpr Unit kMinutes{Unit::Dialog, 11130, 176};

// One row is one field of one form, found by its control id. The fields are kept as a function
// rather than a list, so they are built again after each language is loaded.
struct Expected {
    const char* form;
    std::function<std::vector<NumberField>()> fields;
    int control;
    unsigned dialog, label;  // the dialog text that names the field
    int64_t low, high;
    Unit unit;
};

// The 40 columns and 16 rows given here are the upper limits the board settings rows of 0xA002
// expect. A model can narrow them: 0xDB09 keeps 40 columns but allows exactly 2 rows.
DeviceInfo Device(uint32_t model) {
    DeviceInfo d;
    d.modelCode = model;
    d.maxColumns = 40;
    d.maxRows = 16;
    d.appVersion = 300;
    return d;
}
// The model is captured by value because the returned function outlives this call. The rules exist
// only while that function runs, so the fields it returns must not refer to them.
std::function<std::vector<NumberField>()> BoardForm(uint32_t model) {
    return [model] {
        ControllerRules rules(Device(model));
        return BoardInfoNumberFields(rules);
    };
}
std::function<std::vector<NumberField>()> SizeForm(uint32_t model) {
    return [model] { return SpecialSizeNumberFields(SpecialSizeLimitsOf(model)); };
}

// Building the table loads no text; that happens when a row's fields() or Text() is called. The
// form names must match the list in the first test, which groups the rows by them.
std::vector<Expected> Table() {
    const auto board = BoardForm(0xA002), narrow = BoardForm(0xDB09), size = SizeForm(0xA149);
    const auto module = [] { return ModuleCalibrationFields(); };
    const auto video = [] { return VideoCalibrationFields(); };
    return {
        {"board settings", board, 1025, 176, 11025, 1, 40, kModules},
        {"board settings", board, 1026, 176, 11026, 1, 16, kModules},
        {"board settings", board, 1029, 176, 11029, 0, 23, kHours},
        {"board settings", board, 1030, 176, 11029, 0, 59, kMinutes},
        {"board settings", board, 1031, 176, 11031, 0, 23, kHours},
        {"board settings", board, 1032, 176, 11031, 0, 59, kMinutes},
        {"board settings", board, 1232, 176, 11232, 0, 255, kSeconds},
        {"board settings", board, 1027, 176, 11027, -32768, 32767, kNoUnit},
        {"board settings", board, 1028, 176, 11028, -32768, 32767, kNoUnit},
        {"board settings", board, 1033, 176, 11033, -32768, 32767, kNoUnit},
        {"board settings", board, 1034, 176, 11034, -32768, 32767, kNoUnit},
        {"board settings", board, 1035, 176, 11035, -128, 127, kNoUnit},
        // A controller whose own spins start above 1.
        {"board settings 0xDB09", narrow, 1025, 176, 11025, 8, 40, kModules},
        {"board settings 0xDB09", narrow, 1026, 176, 11026, 2, 2, kModules},
        // The special size within what the model takes, not its spins.
        {"special size 0xA149", size, 1025, 210, 11025, 1, 12, kModules},
        {"special size 0xA149", size, 1026, 210, 11026, 1, 1, kModules},
        {"module calibration", module, 1171, 241, 11171, 10, 100, kNoUnit},
        {"module calibration", module, 1172, 241, 11172, 10, 100, kNoUnit},
        {"module calibration", module, 1173, 241, 11173, 10, 100, kNoUnit},
        {"module calibration", module, 1174, 241, 11174, 10, 199, kNoUnit},
        {"module calibration", module, 1175, 241, 11175, 10, 150, kNoUnit},
        {"module calibration", module, 1176, 241, 11176, 10, 150, kNoUnit},
        {"module calibration", module, 1187, 241, 11187, 1, 150, kNoUnit},
        {"video calibration", video, 1177, 241, 11177, 10, 199, kNoUnit},
        {"video calibration", video, 1178, 241, 11178, 10, 150, kNoUnit},
        {"video calibration", video, 1180, 241, 11180, 10, 150, kNoUnit},
        {"video calibration", video, 1179, 241, 11179, 10, 200, kNoUnit},
        {"video calibration", video, 1181, 241, 11181, 0, 65535, kNoUnit},
        {"video calibration", video, 1182, 241, 11182, 0, 65535, kNoUnit},
        {"video calibration", video, 1183, 241, 11183, 0, 65535, kNoUnit},
        {"video calibration", video, 1184, 241, 11184, 0, 65535, kNoUnit},
        {"video calibration", video, 1186, 241, 11186, 0, 255, kNoUnit},
    };
}

// Points the resources at the build's bin folder for the length of one test. The reset sits in the
// destructor because a failed ASSERT returns from the test early, and the next test must not
// inherit the folder or the language.
class LanguageModules {
public:
    LanguageModules() { SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/"); }
    ~LanguageModules() {
        UseBuiltinResources({});
        SetAssetFolder("");
    }
};

} // namespace

// Checks both directions: each row must find its field, and a form may have no field beyond its
// rows.
TEST(FormNumbers, EveryFieldHasTheRangeAndUnitOfWhatTheBoardHolds) {
    LanguageModules modules;
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
    const std::vector<Expected> table = Table();
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.form) + " " + std::to_string(e.control));
        const std::vector<NumberField> fields = e.fields();
        // Counting instead of stopping at the first match also catches a control id listed twice,
        // which would give 2.
        int found = 0;
        for (const NumberField& f : fields) {
            if (f.control != e.control) continue;
            ++found;
            EXPECT_EQ(f.low, e.low);
            EXPECT_EQ(f.high, e.high);
            EXPECT_EQ(f.unit, e.unit.Text());
            EXPECT_EQ(f.label, LoadDialogText(e.dialog, e.label));
        }
        EXPECT_EQ(found, 1);
    }
    // Every field of every form is in the table.
    for (const char* form : {"board settings", "board settings 0xDB09", "special size 0xA149", "module calibration",
                             "video calibration"}) {
        // Each row has already matched one field and the controls within a form differ, so equal
        // counts leave no field over. For the board settings of 0xA002 that means 12 rows and 12
        // fields.
        size_t rows = 0;
        const Expected* any = nullptr;
        for (const Expected& e : table)
            if (std::string(e.form) == form) ++rows, any = &e;
        // A form name without rows leaves the pointer null, and the ASSERT stops before it is used
        // below.
        ASSERT_NE(any, nullptr);
        if (std::string(form) == "board settings 0xDB09") continue;  // only its size rows differ
        EXPECT_EQ(any->fields().size(), rows) << form << ": a field without its row";
    }
}

TEST(FormNumbers, EveryTextThatIsNoNumberInRangeIsRefusedNamingFieldRangeAndUnit) {
    LanguageModules modules;
    for (const char* language : {"Lang\\OrvixKor.dll", "Lang\\OrvixEng.dll", "Lang\\OrvixJpn.dll", "Lang\\OrvixTur.dll"}) {
        SCOPED_TRACE(language);
        // Must come before the fields are built and the labels are read, so that both sides of the
        // comparisons are in the same language.
        ASSERT_TRUE(LoadResourceModule(language));
        for (const Expected& e : Table()) {
            // field points into this vector, so the vector has to stay alive until the row is
            // done.
            const std::vector<NumberField> fields = e.fields();
            const NumberField* field = nullptr;
            for (const NumberField& f : fields)
                if (f.control == e.control) field = &f;
            ASSERT_NE(field, nullptr) << e.form << " " << e.control;
            // For a range of 1 to 40 the computed texts are 41, 0 and -40. The last two do not fit
            // 64 bits; 18446744073709551621 is 2^64 + 5, so a parser that wrapped around would
            // take it for 5 and accept it.
            const std::string bad[] = {"5x", "x", "", " ", "1.5", std::to_string(e.high + 1),
                                       std::to_string(e.low - 1), "-" + std::to_string(e.high),
                                       "99999999999999999999", "18446744073709551621"};
            for (const std::string& text : bad) {
                // In -32768 to 32767 the text -32767 is a valid number and is skipped. In 0 to 23
                // the text -23 is below the range and is tried.
                if (text == "-" + std::to_string(e.high) && e.low <= -e.high) continue;  // in range there
                SCOPED_TRACE(std::string(e.form) + " " + std::to_string(e.control) + " '" + text + "'");
                EXPECT_FALSE(TypedNumber(text, field->low, field->high));
                // The first entry holds the lowest valid value, so the answer 1, counted from 0,
                // shows that a good entry is passed over and the bad one is reported.
                EXPECT_EQ(FirstRefused({{field, std::to_string(e.low)}, {field, text}}), 1);
            }
            // Both ends belong to the range. Where low equals high, as for the rows of 0xDB09, the
            // same value is tried twice.
            for (int64_t good : {e.low, e.high}) EXPECT_EQ(TypedNumber(std::to_string(good), field->low, field->high), good);
            const std::string box = NumberRefusal(*field);
            const std::string name = FieldName(LoadDialogText(e.dialog, e.label));
            // Searching for an empty string succeeds in any text, so an empty name would let the
            // next check pass without proving anything.
            ASSERT_FALSE(name.empty());
            EXPECT_NE(box.find(name), std::string::npos) << box;
            EXPECT_NE(box.find(std::to_string(e.low)), std::string::npos) << box;
            EXPECT_NE(box.find(std::to_string(e.high)), std::string::npos) << box;
            if (e.unit.kind != Unit::None) {
                EXPECT_NE(box.find(e.unit.Text()), std::string::npos) << box;
            }
            // A placeholder left in the message would mean that one of its parts was not filled
            // in.
            EXPECT_EQ(box.find("%s"), std::string::npos) << box;
        }
    }
}
