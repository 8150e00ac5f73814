// glyphfall-words: turns an extra-word text list into the dictionary file the game ships, and
// checks that a dictionary holds exactly the words of its list.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "state/extra_words.h"
#include "state/word_dictionary.h"

namespace {

using namespace Tessary::Glyphfall;

// Both commands read the list through here, so they work from the same parsed and sorted words. On
// nullopt the message is already printed, and the caller only has to return 1.
std::optional<std::vector<std::u16string>> ReadList(const std::string& file) {
    std::error_code ec;
    // The error_code overload reports a bad path as false instead of throwing, and a directory is
    // turned away as well.
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::cerr << "glyphfall-words: " << file << ": no such list\n";
        return std::nullopt;
    }
    const auto set = ExtraWordsList::LoadFile(file);
    std::vector<std::u16string> words(set.begin(), set.end());
    // Orders by UTF-16 code unit value, not by any language's alphabet. Check needs this order for
    // its comparison and for set_difference.
    std::sort(words.begin(), words.end());
    return words;
}

int Build(const std::string& list, const std::string& out) {
    auto words = ReadList(list);
    if (!words) return 1;
    std::string error;
    const std::string bytes = WordDictionary::Build(*words, &error);
    // An empty result is the failure signal, with the reason in error. Testing it before out is
    // opened leaves an existing dictionary untouched when the list is rejected.
    if (bytes.empty()) {
        std::cerr << "glyphfall-words: " << list << ": " << error << "\n";
        return 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out now, so a full disk is reported here and not lost in the
    // destructor. The old contents are already truncated by then.
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
        std::cerr << "glyphfall-words: cannot write " << out << "\n";
        return 1;
    }
    std::cout << out << ": " << words->size() << " words, " << bytes.size() << " bytes\n";
    return 0;
}

int Check(const std::string& list, const std::string& dictionaryFile) {
    auto words = ReadList(list);
    if (!words) return 1;
    std::string error;
    const auto dictionary = WordDictionary::Load(dictionaryFile, error);
    if (!dictionary) {
        std::cerr << "glyphfall-words: " << dictionaryFile << ": " << error << "\n";
        return 1;
    }
    const std::vector<std::u16string> held = dictionary->Words();
    // Vector equality depends on order, so Words() has to return the same ascending order that
    // ReadList produces.
    if (held == *words) {
        std::cout << dictionaryFile << ": the " << held.size() << " words of " << list << "\n";
        return 0;
    }
    std::vector<std::u16string> missing, extra;
    // With a list of a, b, d and a dictionary of a, c, d, missing becomes b and extra becomes c.
    // Both stay sorted, so front() is the lowest differing word.
    std::set_difference(words->begin(), words->end(), held.begin(), held.end(), std::back_inserter(missing));
    std::set_difference(held.begin(), held.end(), words->begin(), words->end(), std::back_inserter(extra));
    std::cerr << "glyphfall-words: " << dictionaryFile << " differs from " << list << ": " << missing.size()
              << " words missing, " << extra.size() << " not in the list";
    if (!missing.empty()) std::cerr << "; first missing \"" << Tessary::ToUtf8(missing.front()) << "\"";
    if (!extra.empty()) std::cerr << "; first extra \"" << Tessary::ToUtf8(extra.front()) << "\"";
    std::cerr << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"glyphfall-words: the extra-word dictionaries of Glyphfall"};
    app.set_version_flag("--version", "glyphfall-words " + Tessary::Application::versionLine(), "Print the version and exit");
    app.require_subcommand(1);
    // Both subcommands bind these two strings, which cannot clash because exactly one subcommand
    // is accepted per run.
    std::string list, dictionary;
    auto* build = app.add_subcommand("build", "Make the dictionary file OUT from the text list LIST (one word a line)");
    build->add_option("list", list, "Text list")->required();
    build->add_option("out", dictionary, "Dictionary file to write")->required();
    auto* check = app.add_subcommand("check", "Exit 0 when DICTIONARY holds exactly the words of LIST, else name the difference");
    check->add_option("list", list, "Text list")->required();
    check->add_option("dictionary", dictionary, "Dictionary file")->required();
    // Returns from main here for help, version and bad arguments, so the lines below run only with
    // both paths filled in.
    CLI11_PARSE(app, argc, argv);
    Tessary::Log::SetConsoleLevel(Tessary::LogLevel::Error);
    return build->parsed() ? Build(list, dictionary) : Check(list, dictionary);
}
