// The boxes' buttons and the text entries' right-click menu read Korean whether Qt's Korean
// translation is found or not; the translation's folder is handed in, never the machine's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/gui_message_boxes.h"
#include "app/korean_translation.h"
#include "input/qt_printers.h"
#include "platform/message_box.h"

namespace quarnel {
namespace {

// Each box opens through show_message_box and is answered from a timer callback that runs while
// that call is still waiting, so the call can return and its result be checked. show_and_answer
// notes the button texts in a SeenBox the caller owns. The parameterized fixture runs the same
// checks with and without Qt's translation folder and holds the translation object for the length
// of a test. The last test builds its own translation object to check that its effect ends with
// it.
struct SeenBox {
  QStringList buttons;  // sorted
  QString default_button;
};

// Shows the box as the program does and, once it is up, notes its buttons and presses the
// one named `press` (the default button when empty).
bool show_and_answer(const BoxRequest& request, SeenBox& seen, const QString& press = {}) {
  bool looked = false;
  // A std::function rather than auto, so that the lambda can name itself and queue another try
  // while no modal box is active yet.
  std::function<void()> look = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(5, look);
      return;
    }
    looked = true;
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      // Texts are appended, so each call needs a fresh SeenBox.
      seen.buttons << button->text();
      if (button->text() == press) chosen = button;
    }
    seen.buttons.sort();
    if (box->defaultButton() != nullptr) seen.default_button = box->defaultButton()->text();
    // A `press` that matches no button falls back to the default button, then to the first one, so
    // the box still closes and the test goes on to its checks instead of hanging.
    if (chosen == nullptr) chosen = box->defaultButton();
    if (chosen == nullptr) chosen = box->buttons().value(0);
    chosen->click();
  };
  // Queued before the box is shown, because show_message_box returns only once the box is
  // answered.
  QTimer::singleShot(0, look);
  const bool answer = show_message_box(request);
  EXPECT_TRUE(looked) << "no box was shown";
  return answer;
}

// Texts of a text entry's right-click menu without their mnemonic and shortcut: "붙여넣기".
QStringList menu_words(QLineEdit& entry) {
  // Qt hands ownership of this menu to the caller.
  std::unique_ptr<QMenu> menu(entry.createStandardContextMenu());
  QStringList words;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    // With "붙여넣기(&P)\tCtrl+V", cutting at the tab leaves "붙여넣기(&P)" and the pattern below then
    // removes "(&P)".
    QString text = action->text().section('\t', 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    words << text.trimmed();
  }
  return words;
}

struct TranslationCase {
  const char* name;
  bool with_file;
  friend void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }
};

class KoreanTexts : public ::testing::TestWithParam<TranslationCase> {
 protected:
  void SetUp() override {
    install_gui_message_boxes();
    // The empty folder comes first in both cases, so the case with the file also has to search
    // past a folder without it.
    QStringList folders{empty_.path()};
    if (GetParam().with_file) folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    translation_ = std::make_unique<KoreanTranslation>(folders);
    // Checked in both directions: the case without the file fails here if a translation turns up
    // anyway.
    ASSERT_EQ(translation_->found(), GetParam().with_file)
        << "Qt's Korean translation (package qt6-translations-l10n) is expected in "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
  }
  void TearDown() override { set_message_box_handler({}); }

  QTemporaryDir empty_;
  std::unique_ptr<KoreanTranslation> translation_;
};

TEST_P(KoreanTexts, EveryBoxKindShowsKoreanButtons) {
  // Button lists are written in the order show_and_answer sorts them: "아니요" (U+C544) before "예"
  // (U+C608).
  const struct {
    BoxKind kind;
    QStringList buttons;
    QString default_button;
  } cases[] = {
      {BoxKind::error, {"확인"}, "확인"},
      {BoxKind::warning, {"확인"}, "확인"},
      {BoxKind::information, {"확인"}, "확인"},
      {BoxKind::question, {"아니요", "예"}, "예"},
  };
  for (const auto& c : cases) {
    SeenBox seen;
    show_and_answer({c.kind, "제목", "내용"}, seen);
    EXPECT_EQ(seen.buttons, c.buttons) << "kind " << static_cast<int>(c.kind);
    EXPECT_EQ(seen.default_button, c.default_button) << "kind " << static_cast<int>(c.kind);
  }
}

TEST_P(KoreanTexts, TheQuestionsAnswerIsTheButtonPressed) {
  SeenBox yes_box, no_box;
  EXPECT_TRUE(show_and_answer({BoxKind::question, "제목", "예 : 계속 대기"}, yes_box, "예"));
  // Presses the button that is not the default, so a box that ignored the choice would fail here.
  EXPECT_FALSE(show_and_answer({BoxKind::question, "제목", "아니요 : 중지"}, no_box, "아니요"));
}

TEST_P(KoreanTexts, TextEntryMenuIsKorean) {
  QLineEdit entry("35");
  const QStringList words = menu_words(entry);
  for (const char* expected :
       {"실행 취소", "다시 실행", "잘라내기", "복사", "붙여넣기", "삭제", "모두 선택"}) {
    EXPECT_TRUE(words.contains(QString::fromUtf8(expected)))
        << expected << " missing from: " << words.join(" | ").toStdString();
  }
  // Shortcuts and mnemonics are already stripped, so a Latin letter left over means an
  // untranslated entry.
  for (const QString& word : words) {
    EXPECT_FALSE(word.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << word.toStdString();
  }
}

// Other standard dialogs' buttons, which no box of ours sets itself.
TEST_P(KoreanTexts, StandardButtonsOfTheToolkitAreKorean) {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("확인"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("취소"));
}

INSTANTIATE_TEST_SUITE_P(, KoreanTexts,
                         ::testing::Values(TranslationCase{"with_qt_translation", true},
                                           TranslationCase{"without_qt_translation", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KoreanTranslation, IsFoundInALaterFolderAndGoneWithItsObject) {
  const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ko.qm";
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  QTemporaryDir empty, beside_program;
  ASSERT_TRUE(QFile::copy(file, beside_program.path() + "/qtbase_ko.qm"));
  {
    KoreanTranslation translation({empty.path(), beside_program.path()});
    EXPECT_TRUE(translation.found());
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"),
              QString::fromUtf8("모두 선택"));
  }
  // QCoreApplication::translate returns the source text when no installed translator knows it.
  EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Select All"));
}

}  // namespace
}  // namespace quarnel
