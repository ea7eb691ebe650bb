// What the guides promise, tried on the real ryx.tpl in the stand-in
// messenger: each example of what you type and what contacts see, of a
// contact's description and what you see, and each row of the table of
// recvmax values with the line breaks it keeps. A guide whose example the
// plugin contradicts fails here, at the example's line.
// Usage: ryx_guide_tests PATH_TO_RYX_TPL GUIDE... [gtest options]
//
// The examples are indented by two spaces and start with a label:
//
//   You type:        At work\nback at 5
//   Contacts see:    At work
//                    back at 5
//
//   recvmax=3, a contact's description:   Line 1
//                                          Line 2
//                                          Line 3
//   You see:                               Line 1
//                                          Line 2 Line 3
//
//   recvmax=        line breaks kept
//   5               4
//   -2147483648     all
//
// "(an empty line)" stands for one; "(CR LF line ends)" after "description"
// joins its lines with CR LF, not LF; "all" means every line break stays.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin_host/text.h"
#include "standin_host/windows_messenger.h"
#include "tests/temp_dir.h"

namespace {

std::string pluginPath;
std::vector<std::string> guides;

// The labels of the examples, in each guide's language (UTF-8).
struct Language {
    const char* name;
    const char* youType;
    const char* contactsSee;
    const char* emptyLine;
    const char* received;  // follows "recvmax=N, "
    const char* crLf;      // after `received`, before the colon
    const char* youSee;
    const char* kept;  // the table's header, after "recvmax="
    const char* all;
};

const Language languages[] = {
    {"English", "You type:", "Contacts see:", "(an empty line)", "a contact's description", "(CR LF line ends)",
     "You see:", "line breaks kept", "all"},
    {"Polish", "Wpisujesz:", "Znajomi widzą:", "(pusta linia)", "opis znajomego", "(końce linii CR LF)",
     "Widzisz:", "zostaje końców linii", "wszystkie"},
};

struct Sent {
    int line;
    std::string typed;
    std::vector<std::string> seen;
};
struct Received {
    int line;
    std::string recvmax;
    bool crLf;
    std::vector<std::string> lines;
    std::vector<std::string> seen;
};
struct Row {
    int line;
    std::string recvmax;
    int kept;  // -1: all
};
struct Examples {
    std::vector<Sent> sent;
    std::vector<Received> received;
    std::vector<Row> rows;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string TrimLeft(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The file's lines, without a byte-order mark or CRs.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = _wfopen(WindowsPath(path).c_str(), L"rb");
    if (file == nullptr) return lines;
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    fclose(file);
    if (StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An example's label line: two spaces and the label.
bool Labelled(const std::string& line, const std::string& label) { return StartsWith(line, "  " + label); }

// A value that starts with `first` (the rest of a label's line) and goes on
// over the lines below that are indented further than a label and not
// blank, up to the label `stop` if one is given. *at moves past them.
std::vector<std::string> Block(const std::vector<std::string>& lines, size_t* at, const std::string& first,
                               const std::string& stop) {
    std::vector<std::string> values = {TrimLeft(first)};
    for (++*at; *at < lines.size() && StartsWith(lines[*at], "   ") && !TrimLeft(lines[*at]).empty() &&
                (stop.empty() || !Labelled(lines[*at], stop));
         ++*at)
        values.push_back(TrimLeft(lines[*at]));
    return values;
}

// The value of `label` if lines[*at] starts with it, read as Block does.
std::vector<std::string> LabelledBlock(const std::vector<std::string>& lines, size_t* at, const char* label) {
    if (*at >= lines.size() || !Labelled(lines[*at], label)) return {};
    return Block(lines, at, lines[*at].substr(2 + strlen(label)), "");
}

Examples Parse(const std::vector<std::string>& lines, const Language& language) {
    Examples found;
    const std::string received = std::string(", ") + language.received;
    const std::string table = std::string("  recvmax=");
    for (size_t at = 0; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        const int number = static_cast<int>(at) + 1;
        size_t next = at + 1;
        if (Labelled(line, language.youType)) {
            Sent sent = {number, TrimLeft(line.substr(2 + strlen(language.youType))), {}};
            sent.seen = LabelledBlock(lines, &next, language.contactsSee);
            found.sent.push_back(sent);
            at = next - 1;
        } else if (StartsWith(line, table) && line.find(received) != std::string::npos) {
            const size_t comma = line.find(received);
            const size_t colon = line.find(':', comma);
            Received example = {number, line.substr(table.size(), comma - table.size()), false, {}, {}};
            example.crLf = line.substr(comma, colon - comma).find(language.crLf) != std::string::npos;
            next = at;
            example.lines =
                Block(lines, &next, colon == std::string::npos ? "" : line.substr(colon + 1), language.youSee);
            example.seen = LabelledBlock(lines, &next, language.youSee);
            found.received.push_back(example);
            at = next - 1;
        } else if (StartsWith(line, table) && TrimLeft(line.substr(table.size())) == language.kept) {
            for (++at; at < lines.size() && StartsWith(lines[at], "  ") && !TrimLeft(lines[at]).empty(); ++at) {
                const std::string row = lines[at].substr(2);
                const size_t gap = row.find("  ");
                const std::string value = row.substr(0, gap);
                const std::string kept = gap == std::string::npos ? "" : TrimLeft(row.substr(gap));
                found.rows.push_back({static_cast<int>(at) + 1, value, kept == language.all ? -1 : atoi(kept.c_str())});
                if (kept != language.all && (kept.empty() || kept.find_first_not_of("0123456789") != std::string::npos))
                    ADD_FAILURE() << "line " << at + 1 << ": '" << kept << "' is no number of line breaks";
            }
        }
    }
    return found;
}

// The Windows-1250 bytes the messenger holds for a guide's UTF-8 text.
std::string Windows1250(const std::string& utf8) {
    std::string bytes, refused;
    EXPECT_TRUE(Windows1250FromWide(WideFromUtf8(utf8), &bytes, &refused)) << refused;
    return bytes;
}

std::vector<std::string> Windows1250Lines(const std::vector<std::string>& lines, const Language& language) {
    std::vector<std::string> converted;
    for (const std::string& line : lines) converted.push_back(line == language.emptyLine ? "" : Windows1250(line));
    return converted;
}

// A host with the plugin bound, its settings folder holding ryx.config with
// `recvmax` when one is given.
class Session {
public:
    explicit Session(const std::string* recvmax) {
        if (recvmax) settings_.Write("ryx.config", "[general]\r\nrecvmax=" + Windows1250(*recvmax) + "\r\n");
        loaded_ = host_.Load(pluginPath) && host_.Describe() != nullptr;
        host_.NameSettingsDirectory(settings_.Path() + "\\");
        if (loaded_) loaded_ = host_.Bind() == 0;
    }
    bool loaded() const { return loaded_; }
    Messenger& host() { return host_; }

private:
    TempDir settings_;
    WindowsMessenger host_;
    bool loaded_ = false;
};

class Guide : public ::testing::TestWithParam<std::string> {};

TEST_P(Guide, ExamplesHoldForTheRealPlugin) {
    const std::vector<std::string> lines = ReadLines(GetParam());
    ASSERT_FALSE(lines.empty()) << "cannot read " << GetParam();
    int languagesFound = 0;
    for (const Language& language : languages) {
        const Examples examples = Parse(lines, language);
        if (examples.sent.empty() && examples.received.empty() && examples.rows.empty()) continue;
        ++languagesFound;
        SCOPED_TRACE(GetParam() + " (" + language.name + ")");
        // A guide whose examples the parser no longer finds would pass empty.
        EXPECT_FALSE(examples.sent.empty()) << "no example of your own description";
        EXPECT_FALSE(examples.received.empty()) << "no example of a contact's description";
        EXPECT_FALSE(examples.rows.empty()) << "no table of recvmax values";

        // As the messenger starts: the plugin loaded afresh, one host at a time.
        {
            Session defaults(nullptr);
            ASSERT_TRUE(defaults.loaded()) << pluginPath;
            for (const Sent& sent : examples.sent) {
                SCOPED_TRACE("line " + std::to_string(sent.line) + ": " + sent.typed);
                defaults.host().ForgetApplied();
                defaults.host().ChangeOwnState("TLEN", Windows1250(sent.typed));
                ASSERT_EQ(defaults.host().applied().size(), 1u);
                EXPECT_EQ(messenger::LinesAsShown(defaults.host().applied()[0].description),
                          Windows1250Lines(sent.seen, language));
            }
        }
        for (const Received& received : examples.received) {
            SCOPED_TRACE("line " + std::to_string(received.line) + ": recvmax=" + received.recvmax);
            Session session(&received.recvmax);
            ASSERT_TRUE(session.loaded());
            std::string text;
            const std::vector<std::string> parts = Windows1250Lines(received.lines, language);
            for (size_t i = 0; i < parts.size(); ++i) text += (i ? (received.crLf ? "\r\n" : "\n") : "") + parts[i];
            EXPECT_EQ(messenger::LinesAsShown(session.host().ReceiveState("GG", text)),
                      Windows1250Lines(received.seen, language));
        }
        // A contact's description of 1000 lines, against each row.
        std::string thousand;
        for (int i = 0; i < 1000; ++i) thousand += "x\n";
        for (const Row& row : examples.rows) {
            SCOPED_TRACE("line " + std::to_string(row.line) + ": recvmax=" + row.recvmax);
            Session session(&row.recvmax);
            ASSERT_TRUE(session.loaded());
            const std::string shown = session.host().ReceiveState("TLEN", thousand);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), row.kept < 0 ? 1000 : row.kept);
        }
    }
    EXPECT_EQ(languagesFound, 1) << GetParam() << " should hold examples in one language";
}

INSTANTIATE_TEST_SUITE_P(Guides, Guide, ::testing::ValuesIn(guides),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(info.param.find_last_of("/\\") + 1);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace

int main(int argc, char** argv) {
    // The guides are the tests' parameters, so they are known before
    // GoogleTest takes its own options.
    for (int i = 1; i < argc; ++i) {
        if (StartsWith(argv[i], "--gtest")) continue;
        if (pluginPath.empty())
            pluginPath = argv[i];
        else
            guides.push_back(argv[i]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (guides.empty()) {
        fprintf(stderr, "usage: %s PATH_TO_RYX_TPL GUIDE...\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
