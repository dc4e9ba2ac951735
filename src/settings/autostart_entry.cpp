/*
 * Writes the text of a desktop entry that starts a program, and gets the program's path back out
 * of such an entry or out of a Run value. Writing puts on layers: backslashes for the quotes, then
 * string-value escapes, with each % doubled. Reading takes the layers off again, escapes first and
 * quotes second, so a change to one side needs the matching change on the other.
 */
#include "settings/autostart_entry.h"

namespace tb {

std::string quoteExecArgument(std::string_view path) {
    std::string inQuotes;
    for (char c : path) {
        // These four have a special meaning inside double quotes, so each gets a backslash: a$b
        // becomes a\$b here and a\\$b after the second loop.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            inQuotes.push_back('\\');
        inQuotes.push_back(c);
    }
    // The string-value escapes are undone before the quotes are read, so they go on top.
    std::string out = "\"";
    for (char c : inQuotes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out.push_back(c);
        }
    }
    out += '"';
    return out;
}

std::string autostartEntry(std::string_view executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tunebeacon\n"
           "Comment=Keeps the messenger's Now Playing line in step with Spotify\n"
           "Exec=" +
           quoteExecArgument(executable) +
           "\n"
           "Terminal=false\n";
}

std::string autostartProgram(std::string_view entry) {
    std::string exec;
    bool inMainGroup = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // An Exec line under another group, such as a desktop action, does not count; the first
        // one in the main group ends the search.
        if (!line.empty() && line.front() == '[')
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.substr(0, 5) == "Exec=") {
            exec = line.substr(5);
            break;
        }
    }
    // String-value escapes first; any other backslash is left for the quote rules.
    std::string unescaped;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            unescaped.push_back(exec[i]);
            continue;
        }
        switch (const char e = exec[++i]) {
        case 's':
            unescaped.push_back(' ');
            break;
        case 'n':
            unescaped.push_back('\n');
            break;
        case 't':
            unescaped.push_back('\t');
            break;
        case 'r':
            unescaped.push_back('\r');
            break;
        case '\\':
            unescaped.push_back('\\');
            break;
        default:
            // An unknown pair keeps both characters, so a \$ written with one backslash still
            // reaches the quote rules.
            unescaped.push_back('\\');
            unescaped.push_back(e);
        }
    }
    std::string program;
    if (!unescaped.empty() && unescaped[0] == '"') {
        for (std::size_t i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the argument.
            if (unescaped[i] == '\\' && i + 1 < unescaped.size())
                ++i;
            program.push_back(unescaped[i]);
        }
    } else {
        program = unescaped.substr(0, unescaped.find(' '));
    }
    std::string out;
    for (std::size_t k = 0; k < program.size(); ++k) {
        out.push_back(program[k]);
        // Each %% gives one %, and the skip keeps the second from pairing with a third: %%%% gives
        // %%.
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%')
            ++k;
    }
    return out;
}

std::u16string runValueProgram(std::u16string_view runValue) {
    // The program writes the quoted path alone; a path of this system may hold quotes itself.
    if (runValue.size() >= 2 && runValue.front() == u'"' && runValue.back() == u'"')
        return std::u16string(runValue.substr(1, runValue.size() - 2));
    // With arguments, "C:\a b\x.exe" /min gives C:\a b\x.exe; when no closing quote follows, the
    // count runs past the end and takes all the rest.
    if (!runValue.empty() && runValue.front() == u'"')
        return std::u16string(runValue.substr(1, runValue.find(u'"', 1) - 1));
    return std::u16string(runValue);
}

} // namespace tb
