#include "app/gui/HelpDocuments.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/ViewCommandTexts.h"

namespace gui {

void WriteMissingHelpDocuments(const std::string& programDir) {
    const QString dir = QString::fromStdString(programDir);
    for (Language language : {Language::English, Language::Chinese}) {
        // The page is the guide's source; the document is the same text, which word
        // processors open as a document.
        const QString page = QString::fromUtf8(kHelpPage.In(language));
        QFile source(QStringLiteral(":/help/") + page);
        if (!source.open(QIODevice::ReadOnly)) continue;
        const QByteArray content = source.readAll();
        for (const char* name : {kHelpDocument.In(language), kHelpPage.In(language)}) {
            const QString target = dir + QLatin1Char('/') + QString::fromUtf8(name);
            if (QFileInfo::exists(target)) continue;
            // Written whole or not at all; a directory that takes no files leaves Help
            // to say it cannot open the guide.
            QSaveFile file(target);
            if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size()) file.commit();
        }
    }
}

}  // namespace gui
