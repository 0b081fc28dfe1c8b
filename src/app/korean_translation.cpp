#include "app/korean_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <cstring>

#include "platform/app_folder.h"

namespace quarnel {

namespace {

// Qt's file name of its own Korean texts (the widgets' and dialogs' part).
constexpr const char* QT_BASE_KOREAN = "qtbase_ko";

struct BuiltInText {
  const char* context;
  const char* source;
  const char* korean;
};

// The toolkit texts the tool can show, for a system without Qt's translation: the standard
// buttons of dialogs and the right-click menu of text entries.
constexpr BuiltInText BUILT_IN_TEXTS[] = {
    {"QPlatformTheme", "OK", "확인"},         {"QPlatformTheme", "Cancel", "취소"},
    {"QPlatformTheme", "&Yes", "예(&Y)"},     {"QPlatformTheme", "&No", "아니요(&N)"},
    {"QPlatformTheme", "Close", "닫기"},      {"QPlatformTheme", "Apply", "적용"},
    {"QLineEdit", "&Undo", "실행 취소(&U)"},  {"QLineEdit", "&Redo", "다시 실행(&R)"},
    {"QLineEdit", "Cu&t", "잘라내기(&T)"},    {"QLineEdit", "&Copy", "복사(&C)"},
    {"QLineEdit", "&Paste", "붙여넣기(&P)"},  {"QLineEdit", "Delete", "삭제"},
    {"QLineEdit", "Select All", "모두 선택"},
};

class BuiltInKorean : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (context == nullptr || source == nullptr) return {};
    for (const BuiltInText& text : BUILT_IN_TEXTS) {
      if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, source) == 0) {
        return QString::fromUtf8(text.korean);
      }
    }
    return {};
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

KoreanTranslation::KoreanTranslation(const QStringList& folders) {
  auto file = std::make_unique<QTranslator>();
  for (const QString& folder : folders) {
    if (!folder.isEmpty() && file->load(QString::fromLatin1(QT_BASE_KOREAN), folder)) {
      found_ = true;
      break;
    }
  }
  translator_ = found_ ? std::move(file) : std::make_unique<BuiltInKorean>();
  QCoreApplication::installTranslator(translator_.get());
}

KoreanTranslation::~KoreanTranslation() { QCoreApplication::removeTranslator(translator_.get()); }

QStringList korean_translation_folders() {
  const QString program_folder = QString::fromStdWString(application_folder().wstring());
  return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          program_folder + QStringLiteral("/translations"), program_folder};
}

void install_korean_translation() {
  // Lives until the process ends, which it does without tearing objects down.
  static KoreanTranslation translation(korean_translation_folders());
}

}  // namespace quarnel
