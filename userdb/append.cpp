#include "userdb/append.h"

AppendTemplate BuildAppendTemplate(int16_t defaultsecurity, int16_t defaulttimeperday) {
  // Every byte starts as 0; members not set here stay NUL, as the BBS expects.
  AppendTemplate t;
  auto& u = t.user.bytes;
  SetText(u, um::name, "Appended Record");
  SetText(u, um::handle, "Appended");
  SetText(u, um::flags, "");
  for (const Member* ex :
       {&um::ex1, &um::ex2, &um::ex3, &um::ex4, &um::ex5, &um::ex6, &um::ex7, &um::ex8})
    SetText(u, *ex, "");
  SetInt(u, um::pagelen, 24);
  SetInt(u, um::prompt, 2);
  SetInt(u, um::input, 5);
  SetInt(u, um::box, 5);
  SetInt(u, um::menutxt, 7);
  SetInt(u, um::selectbar, 1);
  SetInt(u, um::header, 2);
  SetInt(u, um::verifybday, 1);
  SetInt(u, um::security, defaultsecurity);
  SetText(u, um::laston, "");
  SetInt(u, um::timeperday, defaulttimeperday);
  SetInt(u, um::exempt, 1);
  SetText(u, um::comments, "");
  SetText(u, um::protocol, "");

  auto& i = t.index.bytes;
  SetText(i, im::name, "Appended Record");
  SetText(i, im::handle, kDeletedMarker);
  return t;
}
