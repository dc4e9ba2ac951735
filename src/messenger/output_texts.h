// The texts of the line's outputs on the Settings and Profile pages. They come from the
// language file's section "NowPlayingOutput"; the English ones stand in for a file without it.
#pragma once

#include <string>

namespace tb {

struct OutputTexts {
    std::u16string FormatLabel = u"Format: {0} artists, {1} title, {2} album";
    std::u16string Preview = u"Preview: %1";
    std::u16string FormatRefused =
        u"The format was not stored: it may have at most 64 characters, and braces only in "
        u"{0}, {1} and {2}";
    std::u16string StoredFormatRefused =
        u"The stored format %1 is not one the messenger takes: the usual one is used.";
    std::u16string TextFileLabel = u"Text file:";
    std::u16string CoverFileLabel = u"Cover file:";
    std::u16string ChooseTextFile = u"Text file for streaming software";
    std::u16string ChooseCoverFile = u"Cover picture for streaming software";
    std::u16string TextFilesFilter = u"Text files (*.txt)";
    std::u16string PicturesFilter = u"Pictures (*.jpg *.jpeg)";
    std::u16string RelativePath = u"Give the file's full path, such as ~/now-playing.txt: a "
                                  u"relative path depends on the folder the program started in";
    std::u16string CannotWriteTitle = u"Cannot write a file";
    std::u16string CannotWrite = u"Tunebeacon cannot write %1";
    std::u16string ShownHereOnly =
        u"The line is shown here only: no messenger takes it on this system. Settings can "
        u"write it to a file.";
};

// The key names of section "NowPlayingOutput", each with its text in `texts`, in the file's
// order.
template <typename Texts, typename Visit> void forEachOutputText(Texts& texts, Visit visit) {
    visit(u"FormatLabel", texts.FormatLabel);
    visit(u"Preview", texts.Preview);
    visit(u"FormatRefused", texts.FormatRefused);
    visit(u"StoredFormatRefused", texts.StoredFormatRefused);
    visit(u"TextFileLabel", texts.TextFileLabel);
    visit(u"CoverFileLabel", texts.CoverFileLabel);
    visit(u"ChooseTextFile", texts.ChooseTextFile);
    visit(u"ChooseCoverFile", texts.ChooseCoverFile);
    visit(u"TextFilesFilter", texts.TextFilesFilter);
    visit(u"PicturesFilter", texts.PicturesFilter);
    visit(u"RelativePath", texts.RelativePath);
    visit(u"CannotWriteTitle", texts.CannotWriteTitle);
    visit(u"CannotWrite", texts.CannotWrite);
    visit(u"ShownHereOnly", texts.ShownHereOnly);
}

} // namespace tb
