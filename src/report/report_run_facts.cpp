// The facts of "The run" section of a report page this tool wrote, read
// back for a study's settings table.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_run_facts.h"

namespace oligotally {

namespace {

// Text of the page with the escapes escape_into writes (and &#39;) undone.
std::string unescaped(std::string_view s) {
    static constexpr std::pair<std::string_view, char> escapes[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    out.reserve(s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        bool done = false;
        if (s[k] == '&')
            for (const auto& [code, ch] : escapes)
                if (s.substr(k, code.size()) == code) {
                    out += ch;
                    k += code.size() - 1;
                    done = true;
                    break;
                }
        if (!done) out += s[k];
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> read_report_run_facts(const std::string& html_path) {
    std::vector<std::pair<std::string, std::string>> facts;
    std::FILE* f = std::fopen(html_path.c_str(), "rb");
    if (f == nullptr) return facts;
    // The section is near the page's top: read until its end, at most a
    // few MiB (a page of another kind never holds it).
    static constexpr std::string_view open = "<section id=\"run\">", close = "</section>";
    static constexpr size_t limit = 8u << 20;
    std::string text;
    char buf[1 << 16];
    size_t start = std::string::npos, end = std::string::npos;
    while (text.size() < limit) {
        const size_t got = std::fread(buf, 1, sizeof buf, f);
        if (got == 0) break;
        text.append(buf, got);
        if (start == std::string::npos) start = text.find(open);
        if (start != std::string::npos) {
            end = text.find(close, start);
            if (end != std::string::npos) break;
        }
    }
    std::fclose(f);
    if (start == std::string::npos || end == std::string::npos) return facts;
    const std::string_view section = std::string_view(text).substr(start, end - start);
    // Rows of the facts' table: <tr><td>label</td><td>value</td></tr>.
    static constexpr std::string_view row = "<tr><td>", middle = "</td><td>", row_end = "</td></tr>";
    for (size_t at = section.find(row); at != std::string_view::npos; at = section.find(row, at)) {
        at += row.size();
        const size_t m = section.find(middle, at);
        if (m == std::string_view::npos) break;
        const size_t e = section.find(row_end, m + middle.size());
        if (e == std::string_view::npos) break;
        facts.emplace_back(unescaped(section.substr(at, m - at)),
                           unescaped(section.substr(m + middle.size(), e - m - middle.size())));
        at = e + row_end.size();
    }
    return facts;
}

}  // namespace oligotally
