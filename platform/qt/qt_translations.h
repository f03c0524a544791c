// The language of the window: Russian under a Russian locale, English under
// every other, with Qt's own translations for its dialogs and buttons. The
// program's texts are translated by Qt's translation system from the .qm
// files the build makes from translations/*.ts.
#pragma once

#include <string>

#include <QString>

enum class InterfaceLanguage { Russian, English };

// The language the environment asks for, in the order gettext reads it:
// LC_ALL, LC_MESSAGES, LANG name the locale; under any locale but "C" and
// "POSIX" the list in LANGUAGE goes first. The first of them that is Russian
// or English decides; none, English.
InterfaceLanguage LanguageOfEnvironment();
InterfaceLanguage LanguageOf(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// Installs the translations of LANGUAGE in the application, replacing those
// installed before: the program's from its translations folder (see
// FindTranslationsFolder), Qt's from the system's Qt translations folder.
// False when the program's translation file cannot be loaded (the window
// then shows its texts as written).
bool UseInterfaceLanguage(InterfaceLanguage language);
InterfaceLanguage CurrentInterfaceLanguage();

// A message text in the language of the window: looked up as it is in
// CONTEXT, then line by line, then with its numbers (decimal, with thousands
// separators, or hexadecimal) standing as %1, %2, ... so that one translation
// serves every value, then with a closing detail in parentheses or a closing
// reason after a colon standing as the last placeholder (translated in its
// turn; a translation may leave a detail out), then with a file name in it
// (at its start, its end or inside, kept as it is) standing as one, alone or
// beside the numbers. Unknown texts stay as they are.
QString TranslateMessageText(const char* context, const std::string& text);
