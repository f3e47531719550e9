/*
 * Carries a listing page's meme links from the page reader to the program as a flat byte stream.
 * On the reader side, walk visits a Gumbo tree in document order and write_meme_links emits an "L"
 * record for each matching link, "T" records for its heading text and a closing "E". On the
 * program side, MemeLinkRecords::read is given everything received so far and resumes at pos_, so
 * a record split across arrivals is read again whole once it has all come.
 */
#include "scrapers/kym_page.h"

#include <utility>

#include "core/text.h"

namespace larkspire::kym_page {

namespace {

using State = scraping::AnswerReader::State;

// ---- Writing, in the reader

bool is_element(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

std::string_view attribute(const GumboNode* element, const char* name) {
    const GumboAttribute* attr = gumbo_get_attribute(&element->v.element.attributes, name);
    return attr ? attr->value : "";
}

// Visits the node and its descendants in document order until visit returns true. A page may
// nest elements to any depth, so the pending nodes wait on a list rather than the call stack.
template <typename Visit>
bool walk(const GumboNode* node, Visit&& visit) {
    // Children are pushed last to first, so the first child is popped next and the visits keep
    // document order.
    std::vector<const GumboNode*> pending{node};
    while (!pending.empty()) {
        const GumboNode* n = pending.back();
        pending.pop_back();
        if (visit(n)) return true;
        const GumboVector* children = nullptr;
        if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            children = &n->v.element.children;
        } else if (n->type == GUMBO_NODE_DOCUMENT) {
            children = &n->v.document.children;
        } else {
            continue;
        }
        for (unsigned i = children->length; i-- > 0;) {
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
    }
    return false;
}

// The first element of this tag inside the node, at any depth.
const GumboNode* first_inside(const GumboNode* node, GumboTag tag) {
    const GumboNode* found = nullptr;
    walk(node, [&](const GumboNode* n) {
        // The node itself is not counted, so a link is never its own match; the walk stops at the
        // first hit, which is the first in document order.
        if (n != node && is_element(n, tag)) found = n;
        return found != nullptr;
    });
    return found;
}

void write_field(std::string_view bytes, std::FILE* out) {
    // Writes the field as the program's reader expects it: "abc" becomes 3:abc, and an empty value
    // becomes 0:.
    std::fprintf(out, "%zu:", bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// ---- Reading, in the program

// A field from pos on; pos past it when complete.
State field(std::string_view received, std::size_t& pos, std::string& into) {
    std::size_t length = 0;
    const std::size_t start = pos;
    for (; pos < received.size() && received[pos] != ':'; ++pos) {
        // At most 12 digits are allowed, which keeps the length below 10^12 and the sum from
        // overflowing; any other byte before ":" is malformed.
        if (!text::is_ascii_digit(received[pos]) || pos - start >= 12) return State::Malformed;
        length = length * 10 + static_cast<std::size_t>(received[pos] - '0');
    }
    // No ":" yet, or too few bytes after it, means the field may still be arriving.
    if (pos >= received.size()) return State::More;
    if (pos == start) return State::Malformed;
    ++pos;
    if (received.size() - pos < length) return State::More;
    into.assign(received.substr(pos, length));
    pos += length;
    return State::Complete;
}

}  // namespace

// Each a element whose href begins with "/memes/" and that holds an img.
void write_meme_links(const GumboNode* root, std::FILE* out) {
    // The walk goes on below each link, so an a nested inside another is checked too; a link whose
    // img has neither src nor data-src still gets a record with an empty image field.
    walk(root, [out](const GumboNode* link) {
        if (!is_element(link, GUMBO_TAG_A) || !attribute(link, "href").starts_with("/memes/")) return false;
        const GumboNode* img = first_inside(link, GUMBO_TAG_IMG);
        if (!img) return false;
        std::string_view image = attribute(img, "src");
        if (image.empty()) image = attribute(img, "data-src");
        std::fputc('L', out);
        write_field(image, out);
        write_field(attribute(img, "alt"), out);
        if (const GumboNode* h3 = first_inside(link, GUMBO_TAG_H3)) {
            walk(h3, [out](const GumboNode* n) {
                // Each text, white space and CDATA piece of the h3 becomes its own T record, in
                // document order, so the program can strip and join them.
                if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
                    n->type == GUMBO_NODE_CDATA) {
                    std::fputc('T', out);
                    write_field(n->v.text.text, out);
                }
                return false;
            });
        }
        return false;
    });
    std::fputc('E', out);
}

State MemeLinkRecords::read(std::string_view received) {
    for (;;) {
        if (pos_ >= received.size()) return State::More;
        // pos is a working copy: pos_ moves only once a whole record has been read, so a More from
        // field leaves the record to be read again from its tag.
        std::size_t pos = pos_ + 1;
        switch (received[pos_]) {
            // "E" must be the last byte received; anything after it is malformed.
            case 'E': return pos == received.size() ? State::Complete : State::Malformed;
            case 'L': {
                MemeLink link;
                const State image = field(received, pos, link.image);
                if (image != State::Complete) return image;
                const State alt = field(received, pos, link.alt);
                if (alt != State::Complete) return alt;
                links_.push_back(std::move(link));
                break;
            }
            case 'T': {
                // A text piece belongs to the last link read, so one before any link is malformed.
                if (links_.empty()) return State::Malformed;
                std::string piece;
                const State text = field(received, pos, piece);
                if (text != State::Complete) return text;
                links_.back().heading.push_back(std::move(piece));
                break;
            }
            default: return State::Malformed;
        }
        pos_ = pos;
    }
}

}  // namespace larkspire::kym_page
