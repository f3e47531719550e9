/*
 * Picks a page's encoding in the HTML standard's order and turns its bytes into UTF-8 text.
 * decode_html checks byte-order marks first. Next it reads the charset parameter of the
 * Content-Type value with a MIME type parser. Failing that, it prescans the page's first bytes for
 * a <meta> using a small tag and attribute tokenizer; otherwise it passes the bytes through. Each
 * label is looked up in ENCODINGS, whose decoder name goes to QStringDecoder, except UTF-8, which
 * is copied, and x-user-defined, which is mapped byte by byte.
 */
#include "scrapers/html_charset.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "core/text.h"

namespace larkspire::scraping {

namespace {

// The bytes at the page's start in which a <meta> may declare its encoding.
constexpr std::size_t PRESCAN_BYTES = 1024;

// An encoding of the Encoding Standard with its labels and the decoder that reads it.
struct Encoding {
    // The name that is_named and named compare against; the prescan's UTF-16 and x-user-defined
    // rewrites and decode's special cases rely on these exact strings.
    const char* name;
    // Empty only for x-user-defined, which decode maps itself; some entries share a decoder, such
    // as GBK and gb18030, or ISO-8859-8 and ISO-8859-8-I.
    const char* decoder;      // as QStringDecoder knows it
    std::string_view labels;  // separated by spaces
};

// The standard's label table. The labels of "replacement" (csiso2022kr hz-gb-2312 iso-2022-cn
// iso-2022-cn-ext iso-2022-kr replacement) are left out: they never name a page's encoding here.
constexpr Encoding ENCODINGS[] = {
    {"UTF-8", "UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
     "iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"windows-1255", "windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "gb18030", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030", "gb18030"},
    {"Big5", "Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "windows-949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
     "windows-949"},
    {"UTF-16BE", "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "", "x-user-defined"},
};

// The ASCII white space of the HTML standard, form feed included; is_http_whitespace below leaves
// the form feed out.
bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_named(const Encoding& encoding, std::string_view name) { return encoding.name == name; }

// Dereferences the search result unchecked, so callers pass only the literal names present in
// ENCODINGS.
const Encoding& named(std::string_view name) {
    return *std::find_if(std::begin(ENCODINGS), std::end(ENCODINGS),
                         [&](const Encoding& e) { return is_named(e, name); });
}

// The encoding that a label names, when it can be decoded here; null otherwise.
const Encoding* encoding_for_label(std::string_view label) {
    while (!label.empty() && is_ascii_space(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_space(label.back())) label.remove_suffix(1);
    // Labels match without regard to ASCII case once surrounding white space is gone: " Latin1 "
    // becomes "latin1", which the windows-1252 entry lists; a label that is all white space
    // matches nothing.
    const std::string key = text::ascii_lower(label);
    if (key.empty()) return nullptr;
    for (const Encoding& encoding : ENCODINGS) {
        std::string_view labels = encoding.labels;
        // Walks the space-separated labels one at a time; when no space is left, substr up to npos
        // takes the last label whole and the prefix removal empties the view, ending the loop.
        for (auto space = labels.find(' '); !labels.empty(); space = labels.find(' ')) {
            if (labels.substr(0, space) == key) {
                // A listed label whose decoder QStringDecoder cannot open yields null at once
                // rather than a search of later entries; x-user-defined has no decoder name and is
                // always accepted.
                return *encoding.decoder == '\0' || QStringDecoder(encoding.decoder).isValid() ? &encoding
                                                                                               : nullptr;
            }
            labels.remove_prefix(space == std::string_view::npos ? labels.size() : space + 1);
        }
    }
    return nullptr;
}

bool is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// HTTP token bytes are ASCII letters, digits and the listed punctuation; an empty run is not a
// token, so "/html" fails on its type.
bool is_http_token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return text::is_ascii_alnum(c) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// Tab, or any byte from 0x20 up except DEL; bytes of 0x80 and above pass, while a value holding
// another control byte is passed over.
bool is_http_quoted_string_text(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
}

// The charset parameter of a Content-Type value as the MIME Sniffing standard's "parse a MIME
// type" reads it; nothing when the type does not parse, is "*/*" (which the Fetch standard
// passes over) or has no charset parameter.
std::optional<std::string> charset_parameter(std::string_view input) {
    while (!input.empty() && is_http_whitespace(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_http_whitespace(input.back())) input.remove_suffix(1);
    // The type runs to the first "/"; a value without one, or whose type is not a token (as with
    // "text html"), yields no charset.
    const auto slash = input.find('/');
    if (slash == std::string_view::npos || !is_http_token(input.substr(0, slash))) return std::nullopt;
    std::size_t pos = slash + 1;
    // The subtype runs to the first ";" or the end, since npos minus pos still reaches the end.
    // pos moves past it before trailing white space is trimmed, so it then sits on the ";" or at
    // the end.
    std::string_view subtype = input.substr(pos, input.find(';', pos) - pos);
    pos += subtype.size();
    while (!subtype.empty() && is_http_whitespace(subtype.back())) subtype.remove_suffix(1);
    if (!is_http_token(subtype) || (input.substr(0, slash) == "*" && subtype == "*")) return std::nullopt;

    // Takes the bytes from pos up to the first stop byte or the end, and leaves pos on that stop
    // byte so the caller can tell which one ended the run.
    auto collect = [&](std::string_view stops) {
        const auto end = std::min(input.size(), input.find_first_of(stops, pos));
        const std::string_view run = input.substr(pos, end - pos);
        pos = end;
        return run;
    };
    // Each turn starts with pos on a ";". Tracing text/html; Charset="koi8-r": the name collected
    // is charset, pos steps over the "=", the quoted branch gathers koi8-r, and that value is
    // returned.
    while (pos < input.size()) {
        ++pos;  // the ";"
        while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
        const std::string name = text::ascii_lower(collect(";="));
        if (pos < input.size()) {
            // A name ended by ";" has no value; continuing lets the next turn's increment step
            // over that ";".
            if (input[pos] == ';') continue;
            ++pos;  // the "="
        }
        // A name that reaches the end, or an "=" as the last byte, leaves no value to read.
        if (pos >= input.size()) break;
        std::string value;
        if (input[pos] == '"') {
            // a quoted string: a backslash takes the next character as it is
            ++pos;
            // A backslash takes the next byte as it is: "a\"b" gives a"b. A backslash as the last
            // byte is kept as itself, and a missing closing quote ends the value at the end of the
            // input.
            for (;;) {
                value += collect("\"\\");
                if (pos >= input.size()) break;
                const char quote_or_backslash = input[pos++];
                if (quote_or_backslash != '\\') break;
                if (pos >= input.size()) {
                    value += '\\';
                    break;
                }
                value += input[pos++];
            }
            // Whatever follows the closing quote up to the next ";" is dropped, so "x"junk reads
            // as x.
            collect(";");
        } else {
            std::string_view run = collect(";");
            while (!run.empty() && is_http_whitespace(run.back())) run.remove_suffix(1);
            // An unquoted value that is empty after trimming, as in charset=;, is passed over and
            // the search goes on.
            if (run.empty()) continue;
            value = run;
        }
        // the first well-formed charset parameter counts
        if (name == "charset" && is_http_quoted_string_text(value)) return value;
    }
    return std::nullopt;
}

// The encoding named by the content attribute of a <meta http-equiv="Content-Type">, as the
// HTML standard extracts it ("text/html; charset=koi8-r").
const Encoding* encoding_in_content(std::string_view content) {
    // The content is lowercased first, so CHARSET is found and the label handed on is already
    // lowercase.
    const std::string value = text::ascii_lower(content);
    const std::string_view s = value;
    std::size_t pos = 0;
    for (;;) {
        const auto at = s.find("charset", pos);
        if (at == std::string_view::npos) return nullptr;
        // pos moves past "charset" even when no "=" follows, so the next search starts after it:
        // in "charsetx; charset=utf-8" the first hit is passed over and the second taken.
        pos = at + 7;
        while (pos < s.size() && is_ascii_space(s[pos])) ++pos;
        if (pos >= s.size() || s[pos] != '=') continue;
        ++pos;
        while (pos < s.size() && is_ascii_space(s[pos])) ++pos;
        // An "=" with nothing after it ends the search with no encoding rather than looking for
        // another "charset".
        if (pos >= s.size()) return nullptr;
        if (s[pos] == '"' || s[pos] == '\'') {
            // A quoted label needs its matching closing quote, or there is no encoding; white
            // space inside the quotes is trimmed by encoding_for_label.
            const auto close = s.find(s[pos], pos + 1);
            return close == std::string_view::npos ? nullptr
                                                   : encoding_for_label(s.substr(pos + 1, close - pos - 1));
        }
        // An unquoted label ends at white space or ";", or runs to the end: "charset=koi8-r" gives
        // koi8-r and so KOI8-R.
        const auto end = s.find_first_of("\t\n\f\r ;", pos);
        return encoding_for_label(s.substr(pos, end == std::string_view::npos ? end : end - pos));
    }
}

struct Attribute {
    std::string name;
    std::string value;
};

// The next attribute of a tag from pos on, as the HTML standard's prescan reads it; nothing at
// the tag's end, and nothing with pos at the end when the bytes run out first.
std::optional<Attribute> next_attribute(std::string_view b, std::size_t& pos) {
    while (pos < b.size() && (is_ascii_space(b[pos]) || b[pos] == '/')) ++pos;
    // A ">" ends the tag, and spaces and "/" between attributes are skipped, so <meta/charset=x>
    // still yields charset.
    if (pos >= b.size() || b[pos] == '>') return std::nullopt;
    // the name runs to white space, "/" or ">", or to a "=" that is not its first byte
    const std::size_t name_start = pos;
    // An "=" as the first byte belongs to the name, so "==x" names an attribute "=" with the value
    // x.
    while (pos < b.size() && !is_ascii_space(b[pos]) && b[pos] != '/' && b[pos] != '>' &&
           (b[pos] != '=' || pos == name_start)) {
        ++pos;
    }
    Attribute attribute{text::ascii_lower(b.substr(name_start, pos - name_start)), {}};
    while (pos < b.size() && is_ascii_space(b[pos])) ++pos;
    if (pos >= b.size()) return std::nullopt;
    // With no "=" after the name the attribute has an empty value, and pos stays on the next byte
    // so the following call reads it as the next name.
    if (b[pos] != '=') return attribute;
    ++pos;
    while (pos < b.size() && is_ascii_space(b[pos])) ++pos;
    if (pos >= b.size()) return std::nullopt;
    std::size_t start = pos, end;
    if (b[pos] == '"' || b[pos] == '\'') {
        start = pos + 1;
        end = b.find(b[pos], start);
        // A quoted value runs to the matching quote and pos moves past it; with no closing quote
        // pos goes to the end and the attribute is dropped at the check below.
        pos = end == std::string_view::npos ? b.size() : end + 1;
    } else if (b[pos] == '>') {
        // An "=" directly before ">" gives an empty value and leaves pos on the ">", which ends
        // the tag on the next call.
        return attribute;
    } else {
        end = b.find_first_of("\t\n\f\r >", pos);
        pos = end == std::string_view::npos ? b.size() : end;
    }
    if (end == std::string_view::npos) return std::nullopt;
    attribute.value = text::ascii_lower(b.substr(start, end - start));
    return attribute;
}

// The encoding that the first usable <meta> of b declares, found as the HTML standard's prescan
// finds it; null when there is none.
const Encoding* meta_encoding(std::string_view b) {
    // Each branch leaves pos on the last byte it consumed, usually a ">", so the next search for
    // "<" begins after it.
    for (std::size_t pos = b.find('<'); pos != std::string_view::npos; pos = b.find('<', pos + 1)) {
        const std::string_view rest = b.substr(pos);
        if (rest.starts_with("<!--")) {
            // Searching from two bytes on lets "<!-->" close itself; pos lands on the ">" of
            // "-->". An unclosed comment ends the prescan with no encoding.
            pos = b.find("-->", pos + 2);
            if (pos == std::string_view::npos) return nullptr;
            pos += 2;
        } else if (rest.size() > 5 && text::ascii_lower(rest.substr(0, 5)) == "<meta" &&
                   (is_ascii_space(rest[5]) || rest[5] == '/')) {
            pos += 5;
            // names keeps only the first attribute of each name; need_pragma is set by whichever
            // attribute supplied the charset.
            std::unordered_set<std::string> names;
            bool got_pragma = false;
            std::optional<bool> need_pragma;
            std::optional<const Encoding*> charset;  // null inside: a label that is not known
            while (const auto attribute = next_attribute(b, pos)) {
                if (!names.insert(attribute->name).second) continue;
                if (attribute->name == "http-equiv") {
                    got_pragma = got_pragma || attribute->value == "content-type";
                } else if (attribute->name == "content" && !charset) {
                    if (const Encoding* encoding = encoding_in_content(attribute->value)) {
                        charset = encoding;
                        need_pragma = true;
                    }
                } else if (attribute->name == "charset") {
                    // A charset attribute replaces any encoding taken from an earlier content
                    // attribute, and an unknown label here leaves a null that rejects the tag.
                    charset = encoding_for_label(attribute->value);
                    need_pragma = false;
                }
            }
            // A tag cut off by the end of the bytes ends the prescan with no encoding, even if it
            // named one.
            if (pos >= b.size()) return nullptr;
            // A tag with no charset source, a content charset without http-equiv Content-Type, or
            // an unknown label is passed over and the search goes on to the next tag.
            if (!need_pragma || (*need_pragma && !got_pragma) || !*charset) continue;
            const Encoding* encoding = *charset;
            if (is_named(*encoding, "UTF-16BE") || is_named(*encoding, "UTF-16LE")) return &named("UTF-8");
            if (is_named(*encoding, "x-user-defined")) return &named("windows-1252");
            return encoding;
        } else if (rest.size() > 2 &&
                   (text::is_ascii_letter(rest[1]) || (rest[1] == '/' && text::is_ascii_letter(rest[2])))) {
            // Any other start tag, or an end tag beginning with a letter, is skipped attribute by
            // attribute, so a ">" or "<meta" inside a quoted value is not taken as markup.
            pos = b.find_first_of("\t\n\f\r >", pos);
            if (pos == std::string_view::npos) return nullptr;
            while (next_attribute(b, pos)) {
            }
            if (pos >= b.size()) return nullptr;
        } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
            // Other "<!", "</" and "<?" markup is skipped to its first ">"; a "<" followed by
            // anything else is passed by one byte.
            pos = b.find('>', pos + 1);
            if (pos == std::string_view::npos) return nullptr;
        }
    }
    return nullptr;
}

std::string decode(const Encoding& encoding, std::string_view bytes) {
    // UTF-8 bytes are copied without checking that they are valid.
    if (is_named(encoding, "UTF-8")) return std::string(bytes);
    QString decoded;
    if (is_named(encoding, "x-user-defined")) {
        decoded.reserve(qsizetype(bytes.size()));
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // ASCII bytes keep their values; bytes 0x80 to 0xFF map to U+F780 to U+F7FF, so 0x80
            // becomes U+F780 and 0xFF becomes U+F7FF.
            decoded += QChar(char16_t(byte < 0x80 ? byte : 0xF780 + byte - 0x80));
        }
    } else {
        QStringDecoder decoder(encoding.decoder);
        decoded = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    return decoded.toStdString();
}

}  // namespace

std::string decode_html(std::string_view body, std::string_view content_type) {
    // Byte-order marks win over any label: the UTF-8 mark is stripped and the rest returned as is;
    // either UTF-16 mark is stripped and the rest decoded.
    if (body.starts_with("\xEF\xBB\xBF")) return std::string(body.substr(3));
    if (body.starts_with("\xFE\xFF")) return decode(named("UTF-16BE"), body.substr(2));
    if (body.starts_with("\xFF\xFE")) return decode(named("UTF-16LE"), body.substr(2));
    const auto charset = charset_parameter(content_type);
    // A Content-Type charset whose label is unknown or not decodable here counts as absent, and
    // the prescan decides.
    const Encoding* encoding = charset ? encoding_for_label(*charset) : nullptr;
    // Only the first PRESCAN_BYTES bytes are scanned, so a <meta> that ends past the 1,024th byte
    // is cut off and not used.
    if (!encoding) encoding = meta_encoding(body.substr(0, PRESCAN_BYTES));
    return encoding ? decode(*encoding, body) : std::string(body);
}

}  // namespace larkspire::scraping
