// The resource compiler: turns a resource source (plain text) into a C++ source that
// holds the resource directory, either exported by a resource module or registered as
// the built-in resources of the program or library it is linked into.
//
// Source lines (blank lines and lines starting with '#' are skipped):
//   string <id> "<text>"                      escapes: \" \\ \n \t
//   bitmap <id> <width> <height> <#RRGGBB>    then rect lines
//   icon <id> <width> <height> <#RRGGBB>      then rect lines
//   cursor <id> <width> <height> <hotX> <hotY>   transparent, then rect lines
//   rect <x> <y> <width> <height> <#RRGGBB>   paints into the last bitmap, icon or cursor
//   dialog <id> <x> <y> <width> <height> "<caption>" [<style hex>]
//     control <class> "<text>" <id> <x> <y> <width> <height> [<style hex>]
//   end
//   menu <id>
//     popup "<text>" ... end | item "<text>" <id> | separator
//   end
#include "resource_format.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using pd::resources::ByteWriter;
using pd::resources::DirectoryWriter;

constexpr int kMaxImageSide = 256;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kChildVisible = 0x50000000u;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kDialogDefaultStyle = 0x80C80000u;  // WS_POPUP | WS_CAPTION | WS_SYSMENU

// Thrown wherever a line cannot be used and caught in main, which prints it with the source's name
// and ends the run; there is no attempt to go on after an error.
struct Failure {
    int line;
    std::string what;
};

// Reads one source line from left to right. Each reader skips blanks, takes one value and leaves
// the position behind it, so the order of the calls is the order of the fields; a missing or bad
// value throws Failure.
class Tokens {
public:
    Tokens(const std::string& line, int number) : line_(line), number_(number) {}

    bool more() {
        skipBlanks();
        return pos_ < line_.size();
    }

    std::string word() {
        skipBlanks();
        const size_t start = pos_;
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // above 0x7F may have.
        while (pos_ < line_.size() && !std::isspace(static_cast<unsigned char>(line_[pos_]))) {
            ++pos_;
        }
        if (start == pos_) {
            throw Failure{number_, "missing value"};
        }
        return line_.substr(start, pos_ - start);
    }

    // Both limits are included. Base 0 lets the source write 0x1F for 31, but also makes 010 mean
    // 8.
    long number(long min, long max) {
        const std::string w = word();
        char* end = nullptr;
        const long v = std::strtol(w.c_str(), &end, 0);
        // A word that is not a number to its end, such as 12px, leaves end on the p and is
        // refused.
        if (*end || v < min || v > max) {
            throw Failure{number_, "bad number '" + w + "'"};
        }
        return v;
    }

    // Base 16 accepts the digits with or without a leading 0x.
    uint32_t hex() {
        const std::string w = word();
        char* end = nullptr;
        const unsigned long v = std::strtoul(w.c_str(), &end, 16);
        if (*end) {
            throw Failure{number_, "bad hex value '" + w + "'"};
        }
        return static_cast<uint32_t>(v);
    }

    // Gives alpha, red, green and blue from the top byte down: #FF8000 becomes 0xFFFF8000. The
    // word transparent gives 0 and works wherever a colour is read, so a rect can also cut a hole.
    uint32_t colour() {
        const std::string w = word();
        if (w == "transparent") {
            return 0;
        }
        if (w.size() != 7 || w[0] != '#') {
            throw Failure{number_, "bad colour '" + w + "'"};
        }
        return kOpaque | static_cast<uint32_t>(std::strtoul(w.c_str() + 1, nullptr, 16));
    }

    std::string quoted() {
        skipBlanks();
        if (pos_ >= line_.size() || line_[pos_] != '"') {
            throw Failure{number_, "missing quoted text"};
        }
        std::string out;
        for (++pos_; pos_ < line_.size(); ++pos_) {
            char c = line_[pos_];
            if (c == '"') {
                // Steps over the closing quote, so the next value is read from behind it.
                ++pos_;
                return out;
            }
            // Only n and t have a meaning of their own; another escaped character stands for
            // itself, which covers the quote and the backslash. A backslash at the very end of the
            // line has nothing to escape, and the text then fails as unterminated.
            if (c == '\\' && pos_ + 1 < line_.size()) {
                c = line_[++pos_];
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            out += c;
        }
        throw Failure{number_, "unterminated text"};
    }

private:
    void skipBlanks() {
        while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) {
            ++pos_;
        }
    }
    std::string line_;
    int number_;
    size_t pos_ = 0;
};

// The pixels run row by row from the top, width values to a row. The hot spot is used for cursors
// only.
struct Image {
    uint16_t type = 0;
    uint16_t id = 0;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;
};

// Kept in two parts because the number of controls stands between them and is known only at the
// end line.
struct Dialog {
    uint16_t id = 0;
    ByteWriter header;
    ByteWriter items;
    uint16_t count = 0;
};

// Takes the source line by line and remembers what is open between lines. Dialogs and menus are
// closed by their end line; an image has none and is stored when the next image, dialog or menu
// begins, or in finish.
class Compiler {
public:
    void line(const std::string& text, int number) {
        Tokens t(text, number);
        // A line is a comment when its first character after the blanks is '#'. In "rect 0 0 1 1
        // #FF0000" the first character is at 0 and the '#' at 13, so the line is read as usual.
        if (!t.more() || text.find_first_not_of(" \t") == text.find('#')) {
            return;
        }
        const std::string keyword = t.word();
        if (keyword == "string") {
            const auto id = static_cast<uint16_t>(t.number(0, 0xFFFF));
            directory_.addString(id, t.quoted());
        } else if (keyword == "bitmap" || keyword == "icon" || keyword == "cursor") {
            // The image before this one has all its rects now and must be stored before it is
            // replaced.
            flushImage();
            Image image;
            image.type = keyword == "bitmap" ? pd::resources::kBitmap
                         : keyword == "icon" ? pd::resources::kIcon
                                             : pd::resources::kCursor;
            image.id = static_cast<uint16_t>(t.number(0, 0xFFFF));
            image.width = static_cast<int>(t.number(1, kMaxImageSide));
            image.height = static_cast<int>(t.number(1, kMaxImageSide));
            uint32_t fill = 0;
            if (image.type == pd::resources::kCursor) {
                // The limits keep the hot spot inside the image: for a width of 32 it may be 0 to
                // 31.
                image.hotX = static_cast<int>(t.number(0, image.width - 1));
                image.hotY = static_cast<int>(t.number(0, image.height - 1));
            } else {
                fill = t.colour();
            }
            image.pixels.assign(static_cast<size_t>(image.width) * image.height, fill);
            image_ = std::move(image);
        } else if (keyword == "rect") {
            if (!image_) {
                throw Failure{number, "rect outside a bitmap, icon or cursor"};
            }
            const long x = t.number(0, image_->width - 1);
            const long y = t.number(0, image_->height - 1);
            // The size is limited to what is left of the image: at x 30 in a width of 32, w may be
            // 1 or 2. The loops below therefore need no checks of their own.
            const long w = t.number(1, image_->width - x);
            const long h = t.number(1, image_->height - y);
            const uint32_t c = t.colour();
            for (long row = y; row < y + h; ++row) {
                for (long col = x; col < x + w; ++col) {
                    // In an image 32 wide, column 3 of row 2 is pixel 2 * 32 + 3 = 67. Later rects
                    // paint over earlier ones.
                    image_->pixels[static_cast<size_t>(row) * image_->width + col] = c;
                }
            }
        } else if (keyword == "dialog") {
            flushImage();
            dialog_.emplace();
            dialog_->id = static_cast<uint16_t>(t.number(0, 0xFFFF));
            int16_t box[4];
            for (auto& v : box) {
                v = static_cast<int16_t>(t.number(-32768, 32767));
            }
            // The caption and style are read before anything is written, because the style comes
            // last in the source line but first in the header.
            const std::string caption = t.quoted();
            const uint32_t style = t.more() ? t.hex() : kDialogDefaultStyle;
            dialog_->header.u32(style);
            dialog_->header.u32(0);
            for (auto v : box) {
                dialog_->header.i16(v);
            }
            dialog_->header.text(caption);
        } else if (keyword == "control") {
            if (!dialog_) {
                throw Failure{number, "control outside a dialog"};
            }
            const std::string cls = t.word();
            const std::string text = t.quoted();
            // -1 is allowed and becomes 0xFFFF, the usual id for controls that nobody looks up.
            const auto id = static_cast<uint16_t>(t.number(-1, 0xFFFF));
            int16_t box[4];
            for (auto& v : box) {
                v = static_cast<int16_t>(t.number(-32768, 32767));
            }
            // The style in the source is added to WS_CHILD and WS_VISIBLE and cannot take them
            // away: 1 gives 0x50000001.
            const uint32_t style = kChildVisible | (t.more() ? t.hex() : 0u);
            dialog_->items.u32(style);
            dialog_->items.u32(0);
            for (auto v : box) {
                dialog_->items.i16(v);
            }
            dialog_->items.u16(id);
            dialog_->items.text(cls);
            dialog_->items.text(text);
            ++dialog_->count;
        } else if (keyword == "menu") {
            flushImage();
            menuId_ = static_cast<uint16_t>(t.number(0, 0xFFFF));
            menu_.emplace();
            // menuItems_ is a stack of open levels with the innermost at the back; a new menu
            // starts with one empty level.
            menuItems_.assign(1, {});
        } else if (keyword == "popup" || keyword == "item" || keyword == "separator") {
            if (!menu_) {
                throw Failure{number, keyword + " outside a menu"};
            }
            MenuItem item;
            if (keyword == "separator") {
                item.flags = pd::resources::kMenuSeparator;
            } else {
                item.text = t.quoted();
                if (keyword == "popup") {
                    item.flags = pd::resources::kMenuPopup;
                } else {
                    item.id = static_cast<uint16_t>(t.number(0, 0xFFFF));
                }
            }
            // The popup goes into its parent level before its own level is opened, so
            // closeMenuLevel finds it as the last item there.
            menuItems_.back().push_back(item);
            if (keyword == "popup") {
                menuItems_.emplace_back();
            }
        } else if (keyword == "end") {
            if (dialog_) {
                ByteWriter out;
                // The stored order is header, number of controls, controls.
                out.bytes(dialog_->header.data());
                out.u16(dialog_->count);
                out.bytes(dialog_->items.data());
                directory_.add(pd::resources::kDialog, dialog_->id, std::move(out.data()));
                dialog_.reset();
            } else if (menu_) {
                closeMenuLevel(number);
            } else {
                throw Failure{number, "end without a dialog or menu"};
            }
        } else {
            throw Failure{number, "unknown keyword '" + keyword + "'"};
        }
    }

    // To be called once, after the last line. An image at the end of the source has nothing after
    // it to store it, so that happens here.
    std::vector<uint8_t> finish(int lastLine) {
        flushImage();
        if (dialog_ || menu_) {
            throw Failure{lastLine, "missing end"};
        }
        return directory_.bytes();
    }

private:
    struct MenuItem {
        uint16_t flags = 0;
        uint16_t id = 0;
        std::string text;
        // The finished bytes of the popup's items, filled in when its level is closed; empty for
        // items and separators.
        std::vector<uint8_t> children;
    };

    // The last item of a level is marked with kMenuEnd, since no count is written. A popup's
    // children follow it directly, before its next sibling, and carry an end mark of their own.
    void writeItems(ByteWriter& out, std::vector<MenuItem>& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            MenuItem& item = items[i];
            out.u16(static_cast<uint16_t>(item.flags | (i + 1 == items.size() ? pd::resources::kMenuEnd : 0)));
            out.u16(item.id);
            out.text(item.text);
            out.bytes(item.children);
        }
    }

    // Turns the innermost level into bytes. For a menu with popup File holding item Open, the
    // first end writes Open into the children of File; the second writes File, finds the stack
    // empty and stores the menu.
    void closeMenuLevel(int number) {
        std::vector<MenuItem> level = std::move(menuItems_.back());
        menuItems_.pop_back();
        ByteWriter out;
        writeItems(out, level);
        if (menuItems_.empty()) {
            directory_.add(pd::resources::kMenu, menuId_, std::move(out.data()));
            menu_.reset();
            return;
        }
        // The enclosing level cannot be empty, as a level is opened only right after its popup was
        // added.
        MenuItem& popup = menuItems_.back().back();
        // A popup without items is refused because nothing in it could carry the end mark.
        if (!(popup.flags & pd::resources::kMenuPopup) || level.empty()) {
            throw Failure{number, "empty popup"};
        }
        popup.children = std::move(out.data());
    }

    // Stores the open image, if there is one, so it may be called without asking first.
    void flushImage() {
        if (!image_) {
            return;
        }
        std::vector<uint8_t> data;
        // A cursor's data starts with its hot spot, two 16-bit values, ahead of the bitmap;
        // bitmaps and icons have the bitmap only.
        if (image_->type == pd::resources::kCursor) {
            ByteWriter hot;
            hot.u16(static_cast<uint16_t>(image_->hotX));
            hot.u16(static_cast<uint16_t>(image_->hotY));
            data = std::move(hot.data());
        }
        const auto dib = pd::resources::packedDib(image_->width, image_->height, image_->pixels);
        data.insert(data.end(), dib.begin(), dib.end());
        directory_.add(image_->type, image_->id, std::move(data));
        // From here a rect line is an error until the next image, and a second flush does nothing.
        image_.reset();
    }

    DirectoryWriter directory_;
    std::optional<Image> image_;
    std::optional<Dialog> dialog_;
    // Only whether it holds a value counts, meaning a menu is open; the bool inside is not read.
    std::optional<bool> menu_;
    uint16_t menuId_ = 0;
    std::vector<std::vector<MenuItem>> menuItems_;
};

}  // namespace

// Returns 2 for wrong arguments, 1 when reading, compiling or writing fails, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[3]) != "module" && std::string(argv[3]) != "builtin")) {
        std::cerr << "usage: " << argv[0] << " <resource source> <output .cpp> module|builtin\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    Compiler compiler;
    std::string text;
    int number = 0;
    std::vector<uint8_t> bytes;
    try {
        while (std::getline(in, text)) {
            compiler.line(text, ++number);
        }
        // Inside the try block because finish throws too, for a dialog or menu left open.
        bytes = compiler.finish(number);
    } catch (const Failure& failure) {
        std::cerr << argv[1] << ":" << failure.line << ": " << failure.what << "\n";
        return 1;
    }
    // The text is built in memory and the output file opened only after the whole source has
    // compiled, so a faulty source leaves an earlier output as it was.
    std::ostringstream generated;
    pd::resources::writeDirectorySource(generated, bytes, argv[1], std::string(argv[3]) == "module");
    std::ofstream out(argv[2]);
    out << generated.str();
    // A file that could not be opened shows up here as well, since writing to it leaves the stream
    // failed.
    return out ? 0 : 1;
}
