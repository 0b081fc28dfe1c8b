#pragma once

#include <memory>
#include <string>

// Xlib is kept out of this header: its macros clash with test code.
struct _XDisplay;

namespace quarnel::e2e {

// The operator's hand, for tests of what a person's input does: a master pointer and keyboard
// pair of its own (as `xinput create-master` makes), whose XTEST slave devices carry its
// keys and clicks. The program under test synthesizes through the core pair's XTEST slaves,
// so the X server names another device as the source of these. The pair is removed again
// when the hand goes. Throws std::runtime_error when the server has no XInput 2.
class SecondHand {
 public:
  SecondHand();
  ~SecondHand();
  SecondHand(const SecondHand&) = delete;
  SecondHand& operator=(const SecondHand&) = delete;

  // Presses and releases the key with this X keycode.
  void key(int keycode);
  // Moves the hand's own pointer to (x, y) and clicks `button` there.
  void click(int x, int y, int button = 1);
  // Moves the hand's own pointer only.
  void move(int x, int y);

  // The names the X server gives the pair's XTEST slaves.
  std::string keyboard_name() const { return name_ + " XTEST keyboard"; }
  std::string pointer_name() const { return name_ + " XTEST pointer"; }

 private:
  void sync();

  _XDisplay* display_ = nullptr;
  std::string name_;
  int master_pointer_ = 0;
};

}  // namespace quarnel::e2e
