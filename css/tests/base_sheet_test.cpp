#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/base_sheet.h"

namespace {

using css::RootVariable;

TEST(BaseSheet, VarSubstitution) {
  const std::vector<RootVariable> vars = {{"--a", "red"}, {"--a", "blue"}, {"--n", "1px"}};
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"x{color:var(--a)}", "x{color:red}"},  // the first pair of a name counts
      {"var( --a )", "red"},
      {"var(--A)", "var(--A)"},
      {"var(--missing, 1px 2px )", "1px 2px"},
      {"var(--missing,)", ""},
      {"var(--missing)", "var(--missing)"},
      {"var(--missing, var(--a))", "var(--a)"},  // a fallback is not searched again
      {"calc(var(--a) + 1px)", "calc(red + 1px)"},
      {"var(--b, calc(1px + 2px))", "calc(1px + 2px)"},
      {"a:var(--n);b:var(--a", "a:1px;b:var(--a"},  // unmatched: the rest passes through
      {"x{y:var(}", "x{y:var(}"},
      {"tail var(", "tail var("},
      {"myvar(--n)", "my1px"},  // also inside a longer word
      {"var(--n)var(--n)", "1px1px"},
      {"var(--a,\"(\")", "var(--a,\"(\")"},  // quotes are not looked at: the quoted ( stays open
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(css::substitute_root_variables(c.in, vars), c.out) << c.in;
  // A value put in is not searched again.
  const std::vector<RootVariable> self = {{"--x", "var(--y)"}, {"--y", "no"}};
  EXPECT_EQ(css::substitute_root_variables("var(--x)", self), "var(--y)");
}

TEST(BaseSheet, WhereUnwrapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {":where(ul,menu){a:b}", "ul,menu{a:b}"},
      {"x :where(p)", "x p"},
      {":where(li ul,li menu) x{a:b}", ":where(li ul,li menu) x{a:b}"},
      {":where(li) x{a:b}", "li x{a:b}"},
      {":where(a,b),c{}", "a,b,c{}"},
      {":where(a,b)", "a,b"},
      {":where(button:not([disabled])):active{}", "button:not([disabled]):active{}"},
      {":where(:where(a)){}", ":where(a){}"},  // arguments are not searched again
      {":where(a{}", ":where(a{}"},
      {"x:where(", "x:where("},
  };
  for (const Case& c : cases) EXPECT_EQ(css::unwrap_where(c.in), c.out) << c.in;
}

TEST(BaseSheet, ComposesThreePartsAndInstallsOnlyAChange) {
  const std::string_view form = css::form_control_sheet();
  EXPECT_EQ(form.size(), 1430u);
  // A checked checkbox or radio button keeps the built-in look, which draws its mark or dot.
  EXPECT_NE(form.find("\ninput[type=checkbox]:checked,input[type=radio]:checked{appearance:auto}\n"),
            std::string_view::npos);
  EXPECT_EQ(form.front(), '\n');
  EXPECT_EQ(form.back(), '\n');
  EXPECT_NE(form.find("\n:where(button){display:inline-block;text-align:center}\n"), std::string_view::npos);

  const std::string master = "m{}\n";
  const std::string profile = "@layer qw-ua{:where(html){color:var(--c)}:where(a[href]){color:var(--l,#00f)}}";
  std::vector<RootVariable> vars = {{"--c", "#000000"}};
  std::string sheet = css::compose_base_style_sheet(master, profile, vars);
  EXPECT_EQ(sheet, master + std::string(form) + "@layer qw-ua{html{color:#000000}a[href]{color:#00f}}");

  std::string stored;
  int releases = 0;
  for (int i = 0; i < 2; ++i)
    if (css::install_base_style_sheet(stored, css::compose_base_style_sheet(master, profile, vars))) ++releases;
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(stored, sheet);
  vars[0].value = "#ffffff";
  EXPECT_TRUE(css::install_base_style_sheet(stored, css::compose_base_style_sheet(master, profile, vars)));
  // The form-control sheet's own :where(button) is left alone.
  EXPECT_EQ(css::compose_base_style_sheet("", "", {}), form);
}

}  // namespace
