#include "scrapers/parse_cost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"

namespace larkspire::scraping {

namespace {

// A tag's fixed share of the work, in steps along the stack: reading a tag and building its
// element costs about as much as walking a hundred open elements.
constexpr std::size_t TAG_WORK = 128;

// Groups of elements that the parser treats alike, each one bit.
constexpr unsigned SPECIAL = 1u << 0;  // the standard's "special" elements: an unknown end tag stops at them
constexpr unsigned SCOPE = 1u << 1;    // they end an element's scope: an end tag does not reach past them
constexpr unsigned TABLE_SCOPE = 1u << 2;    // html, table, template: the end of a table part's scope
constexpr unsigned BUTTON = 1u << 3;         // also ends a p element's scope
constexpr unsigned LIST = 1u << 4;           // ol, ul: also end an li element's scope
constexpr unsigned FORMATTING = 1u << 5;     // re-opened by the parser after another end tag closed them
constexpr unsigned VOID = 1u << 6;           // never open (outside SVG and MathML)
constexpr unsigned RAW_TEXT = 1u << 7;       // their text is not markup (outside SVG and MathML)
constexpr unsigned FOREIGN = 1u << 8;        // svg, math
constexpr unsigned CLOSES_P = 1u << 9;       // a start tag that closes an open p
constexpr unsigned TABLE_PART = 1u << 10;    // end tags whose scope is the table's
constexpr unsigned NEVER_CLOSED = 1u << 11;  // html, head, body: their end tags close nothing
constexpr unsigned MARKER = 1u << 12;        // closing them drops the formatting elements closed inside
constexpr std::size_t GROUP_COUNT = 13;

struct Known {
    std::string_view names;
    unsigned groups;
};

constexpr Known KNOWN[] = {
    {"applet caption marquee object td th", SPECIAL | SCOPE | MARKER},
    {"html", SPECIAL | SCOPE | TABLE_SCOPE | NEVER_CLOSED},
    {"table", SPECIAL | SCOPE | TABLE_SCOPE},
    {"template", SPECIAL | SCOPE | TABLE_SCOPE | MARKER},
    {"mi mo mn ms mtext annotation-xml foreignobject desc", SPECIAL | SCOPE},
    {"title", SPECIAL | SCOPE | RAW_TEXT},
    {"head body", SPECIAL | NEVER_CLOSED},
    {"button", SPECIAL | BUTTON},
    {"ol ul", SPECIAL | LIST | CLOSES_P},
    {"address article aside blockquote center details dialog dir div dl fieldset figcaption figure footer "
     "form h1 h2 h3 h4 h5 h6 header hgroup main menu nav p pre section summary listing plaintext li dd dt",
     SPECIAL | CLOSES_P},
    {"xmp", SPECIAL | CLOSES_P | RAW_TEXT},
    {"hr", SPECIAL | CLOSES_P | VOID},
    {"area base basefont bgsound br col embed frame img input keygen link meta param source track wbr",
     SPECIAL | VOID},
    {"image", VOID},
    {"iframe noembed noframes script style textarea", SPECIAL | RAW_TEXT},
    {"colgroup frameset isindex menuitem noscript search select tbody tfoot thead tr", SPECIAL},
    {"option", 0},
    {"a b big code em font i nobr s small strike strong tt u", FORMATTING},
    {"svg math", FOREIGN},
};

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The page's elements as a stack of open ones, closed only where the parser surely closes them.
class OpenElements {
    struct Kind {
        unsigned groups = 0;
        std::vector<std::size_t> open{};  // where elements of this kind are in the stack
    };
    // A formatting element closed by another element's end tag, which the parser may build anew,
    // with the number of markers open when it was closed.
    struct Pending {
        std::size_t tag;
        std::size_t markers;
    };

    std::vector<Kind> kinds_;
    std::unordered_map<std::string, std::size_t> ids_;
    std::vector<std::size_t> stack_;
    std::array<std::vector<std::size_t>, GROUP_COUNT> at_;  // per group: where its open elements are
    std::vector<Pending> pending_;

public:
    OpenElements() {
        for (const Known& known : KNOWN) {
            std::string_view names = known.names;
            for (auto space = names.find(' '); !names.empty(); space = names.find(' ')) {
                kinds_[id(std::string(names.substr(0, space)))].groups = known.groups;
                names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
            }
        }
        for (const char* table_part :
             {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"}) {
            kinds_[id(table_part)].groups |= TABLE_PART;
        }
    }

    // tags with rules of their own
    const std::size_t p = id("p"), li = id("li"), dd = id("dd"), dt = id("dt"), option = id("option"),
                      td = id("td"), th = id("th"), tr = id("tr"), tbody = id("tbody"), thead = id("thead"),
                      tfoot = id("tfoot"), form = id("form"), a = id("a"), nobr = id("nobr");

    std::size_t depth() const { return stack_.size() + pending_.size(); }
    std::size_t pending() const { return pending_.size(); }
    bool in_foreign() const { return !at_[std::countr_zero(FOREIGN)].empty(); }

    std::size_t id(std::string name) {
        const auto [found, added] = ids_.try_emplace(std::move(name), kinds_.size());
        if (added) kinds_.push_back({0});
        return found->second;
    }
    unsigned groups(std::size_t id) const { return kinds_[id].groups; }

    void start(std::size_t tag) {
        // a new a (or nobr) first ends the one still open, as an end tag would
        if ((tag == a || tag == nobr) && !kinds_[tag].open.empty()) end(tag);
        const unsigned g = groups(tag);
        const bool row_group = tag == tbody || tag == thead || tag == tfoot;
        if (g & CLOSES_P) pop_top_if(p);
        if (tag == li) pop_top_if(li);
        if ((tag == dd || tag == dt) && !pop_top_if(dd)) pop_top_if(dt);
        if (tag == option) pop_top_if(option);
        if ((tag == td || tag == th || tag == tr || row_group) && !pop_top_if(td)) pop_top_if(th);
        if (tag == tr || row_group) pop_top_if(tr);
        if (row_group && !pop_top_if(tbody) && !pop_top_if(thead)) pop_top_if(tfoot);
        if ((g & VOID) && !in_foreign()) return;
        push(tag);
    }

    void end(std::size_t tag) {
        const unsigned g = groups(tag);
        auto& open = kinds_[tag].open;
        if (open.empty()) {
            // a formatting element that another end tag closed leaves the parser's list now
            const auto last = std::find_if(pending_.rbegin(), pending_.rend(),
                                           [&](const Pending& p) { return p.tag == tag; });
            if (last != pending_.rend()) pending_.erase(std::next(last).base());
            return;
        }
        const std::size_t at = open.back();
        if (g & NEVER_CLOSED) return;
        if (tag == form && at + 1 != stack_.size()) return;
        // the parser ignores the end tag when an element that ends its scope lies above its match
        unsigned stops = SPECIAL;
        if (g & TABLE_PART) {
            stops = TABLE_SCOPE;
        } else if (g & SPECIAL) {
            stops = SCOPE | (tag == p ? BUTTON : 0u) | (tag == li ? LIST : 0u);
        }
        for (std::size_t group = 0; group < GROUP_COUNT; ++group) {
            if ((stops & (1u << group)) && !at_[group].empty() && at_[group].back() > at) return;
        }
        // formatting elements closed above the match stay on the parser's list, unless a marker
        // closed with them drops them
        const auto& markers = at_[std::countr_zero(MARKER)];
        const auto first_marker = std::lower_bound(markers.begin(), markers.end(), at);
        const std::size_t kept_below = first_marker == markers.end() ? stack_.size() : *first_marker;
        const std::size_t markers_left = std::size_t(first_marker - markers.begin());
        while (stack_.size() > at) {
            const std::size_t top = stack_.back();
            pop();
            if (stack_.size() > at && stack_.size() < kept_below && (groups(top) & FORMATTING)) {
                pending_.push_back({top, markers_left});
            }
        }
    }

private:
    bool pop_top_if(std::size_t tag) {
        if (stack_.empty() || stack_.back() != tag) return false;
        pop();
        return true;
    }

    void push(std::size_t tag) {
        const unsigned g = groups(tag);
        kinds_[tag].open.push_back(stack_.size());
        for (std::size_t group = 0; group < GROUP_COUNT; ++group) {
            if (g & (1u << group)) at_[group].push_back(stack_.size());
        }
        stack_.push_back(tag);
    }

    void pop() {
        const std::size_t tag = stack_.back();
        stack_.pop_back();
        kinds_[tag].open.pop_back();
        const unsigned g = groups(tag);
        for (std::size_t group = 0; group < GROUP_COUNT; ++group) {
            if (g & (1u << group)) at_[group].pop_back();
        }
        // closing a marker drops the formatting elements closed after it opened
        const std::size_t markers = at_[std::countr_zero(MARKER)].size();
        while ((g & MARKER) && !pending_.empty() && pending_.back().markers > markers) pending_.pop_back();
    }
};

}  // namespace

ParseCost parse_cost(std::string_view html, const ParseCost& limit) {
    OpenElements open;
    ParseCost cost;
    const auto npos = std::string_view::npos;
    for (std::size_t pos = html.find('<');
         pos != npos && cost.depth <= limit.depth && cost.work <= limit.work; pos = html.find('<', pos)) {
        const std::string_view rest = html.substr(pos);
        // A tag ends at its first ">", which is never later than where the parser ends it, so
        // every tag the parser sees is seen here too.
        if (rest.starts_with("<!--")) {
            const auto dashes = html.find("--", pos + 2);
            std::size_t end = npos;
            for (std::size_t at = dashes; at != npos && end == npos; at = html.find("--", at + 1)) {
                if (html.compare(at, 3, "-->") == 0) end = at + 3;
                if (html.compare(at, 4, "--!>") == 0) end = at + 4;
            }
            pos = end;
            continue;
        }
        const bool closing = rest.size() > 2 && rest[1] == '/' && is_ascii_letter(rest[2]);
        if (!closing && !(rest.size() > 1 && is_ascii_letter(rest[1]))) {
            pos = rest.size() > 1 && (rest[1] == '!' || rest[1] == '/' || rest[1] == '?')
                      ? html.find('>', pos + 1)
                      : pos + 1;
            continue;
        }
        const std::size_t name_start = pos + (closing ? 2 : 1);
        const std::size_t name_end = std::min(html.find_first_of("\t\n\f\r />", name_start), html.size());
        const std::size_t tag = open.id(text::ascii_lower(html.substr(name_start, name_end - name_start)));
        pos = html.find('>', name_end);
        if (closing) {
            open.end(tag);
        } else {
            open.start(tag);
            if ((open.groups(tag) & RAW_TEXT) && !open.in_foreign() && pos != npos) {
                // the element's text is not markup: go on at its end tag
                const std::string close =
                    "</" + text::ascii_lower(html.substr(name_start, name_end - name_start));
                for (pos = html.find("</", pos); pos != npos; pos = html.find("</", pos + 2)) {
                    if (text::ascii_lower(html.substr(pos, close.size())) == close &&
                        (pos + close.size() == html.size() || is_ascii_space(html[pos + close.size()]) ||
                         html[pos + close.size()] == '/' || html[pos + close.size()] == '>')) {
                        break;
                    }
                }
            }
        }
        cost.depth = std::max(cost.depth, open.depth());
        // each pending formatting element may be built anew at this tag
        cost.work += TAG_WORK * (1 + open.pending()) + open.depth();
    }
    return cost;
}

}  // namespace larkspire::scraping
