#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>

namespace quarnel {

// The toolkit's own texts in Korean, whatever the system's language: the standard dialog
// buttons, the right-click menu of text entries. Qt's Korean translation is used when one of
// the folders holds it; otherwise a built-in translation of the texts the tool shows stands
// in. Installed for the lifetime of the object.
class KoreanTranslation {
 public:
  explicit KoreanTranslation(const QStringList& folders);
  ~KoreanTranslation();
  KoreanTranslation(const KoreanTranslation&) = delete;
  KoreanTranslation& operator=(const KoreanTranslation&) = delete;

  // Whether Qt's translation file was found and loaded.
  bool found() const { return found_; }

 private:
  std::unique_ptr<QTranslator> translator_;
  bool found_ = false;
};

// Where Qt's translation is looked for: the toolkit's installation, then the folders a
// deployment beside the program uses.
QStringList korean_translation_folders();

// Installs the Korean texts for the rest of the run. Must follow the creation of the
// application object and precede the first window.
void install_korean_translation();

}  // namespace quarnel
