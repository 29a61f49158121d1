#include "toolkit/testing/fixture_skin.h"

#include <string>

namespace {

const char kInstall[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="656,415" sizebox="0,0,0,0" caption="0,0,0,415">
  <Font id="0" name="Microsoft YaHei" size="12" bold="false" default="true" shared="true" />
  <Font id="1" name="Microsoft YaHei" size="12" bold="true" shared="true" />
  <Font id="2" name="Microsoft YaHei" size="24" shared="true" />
  <Font id="3" name="Microsoft YaHei" size="16" shared="true" />
  <Font id="4" name="Microsoft YaHei" size="32" shared="true" />
  <Font id="5" name="Microsoft YaHei" size="14" shared="true" />
  <Font id="6" name="Microsoft YaHei" size="25" shared="true" />
  <Font id="7" name="Microsoft YaHei" size="14" bold="true" shared="true" />
  <Font id="8" name="Microsoft YaHei" size="22" bold="true" shared="true" />
  <Font id="9" name="Microsoft YaHei" size="12" shared="true" />
  <VerticalLayout>
    <TabLayout name="wizard_setup_tab">
      <Include source="configpage.xml" />
      <Include source="installingpage.xml" />
      <Include source="finishpage.xml" />
    </TabLayout>
    <HorizontalLayout float="true" pos="0,12,656,37">
      <Container width="580" />
      <Button name="btn_min" width="25" height="25" normalimage="file='min.png'" hotimage="file='min_h.png'" pushedimage="file='min_p.png'" />
      <Container width="10" />
      <Button name="btn_close" width="25" height="25" normalimage="file='close_n.png'" hotimage="file='close_h.png'" pushedimage="file='close_p.png'" />
    </HorizontalLayout>
  </VerticalLayout>
</Window>
)";

const char kConfigPage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Windows>
  <VerticalLayout>
    <VerticalLayout width="656" height="269" bkimage="install_bk.png">
      <VerticalLayout padding="285,79,0,0" width="84" height="84" bkimage="logo_84_84.png" />
      <VerticalLayout padding="275,18,0,0" width="103" height="26" bkimage="logo_zi.png" />
    </VerticalLayout>
    <VerticalLayout width="656" bkcolor="#FFFFFFFFF">
      <Button name="btn_install" padding="198,39,0,0" width="260" height="42" normalimage="b_260_42.png" hotimage="b_260_42_h.png" pushedimage="b_260_42_h.png" disabledimage="b_260_42.png" font="8" textcolor="0xffffffff" disabledtextcolor="0xffffffff" text="INSTALL" />
      <HorizontalLayout float="true" pos="0,116,0,0" width="656" height="20">
        <Label name="label_showpoc" font="9" padding="20,0,0,0" width="215" textcolor="#FF666666" text="By clicking 'Install', You agree to the " />
        <Button name="btn_EULA" font="9" width="120" textcolor="#8BDE7D" text="License Agreement" />
        <Container width="100" />
        <Button name="btn_show_more" width="205" font="9" text="Customize Installation" textpadding="6,1,0,0" textcolor="#FF666666" align="left" normalimage="file='arrow_down.png' dest='145,9,152,15'" hotimage="file='arrow_down_hover.png' dest='145,9,152,15'" pushedimage="file='arrow_down_pressed.png' dest='145,9,152,15'" />
        <Button name="btn_hide_more" width="205" font="9" text="Customize Installation" textpadding="6,1,0,0" textcolor="#FF666666" align="left" visible="false" normalimage="file='arrow_up.png' dest='145,9,152,15'" hotimage="file='arrow_up_hover.png' dest='145,9,152,15'" pushedimage="file='arrow_up_pressed.png' dest='145,9,152,15'" />
      </HorizontalLayout>
      <Container height="10" />
      <VerticalLayout name="more_config_info" padding="0,65,0,0" width="656" height="60" bkcolor="#FFF7F9FC">
        <Control height="10" />
        <HorizontalLayout height="30">
          <Control width="10" />
          <Label name="label_space" font="9" padding="20,0,0,0" width="100" textcolor="#FF333333" text="Installation Path：" />
          <RichEdit name="edit_dir" text="" textcolor="#FF000000" inset="5,7,2,2" bkimage="pathline.png" autohscroll="false" wantreturn="false" wantctrlreturn="false" multiline="false" width="396" />
          <Control width="1" />
          <Button name="btn_select_dir" text="Browse…" textcolor="#FFFFFFFF" width="104" height="35" normalimage="modify.png" hotimage="modify_pressed.png" pushedimage="modify_pressed.png" />
        </HorizontalLayout>
        <Control height="1" />
      </VerticalLayout>
    </VerticalLayout>
  </VerticalLayout>
</Windows>
)";

const char kInstallingPage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Windows>
  <HorizontalLayout bkcolor="#FFE6ECF7" bordersize="1,1,1,1" bordercolor="#FFBCBCBC" inset="1,1,1,1">
    <VerticalLayout>
      <VerticalLayout name="progress_png" width="656" height="325" bkimage="bg0.jpg" />
      <VerticalLayout bkcolor="#FFF6F8FA" height="90">
        <Control height="30" />
        <HorizontalLayout height="36">
          <VerticalLayout>
            <Progress name="slr_progress" padding="15,0,0,0" height="4" width="490" mouse="false" bkcolor="#FFE2E4E6" foreimage="process_top.png" />
            <HorizontalLayout height="20" padding="25,15,0,0">
              <Label name="progress_tip" font="0" width="490" textcolor="#FF413E3F" text="Installing" />
              <Control />
              <Label name="progress_pos" font="0" width="55" textcolor="#ff555555" />
            </HorizontalLayout>
          </VerticalLayout>
          <Button name="btn_hide" width="104" height="36" normalimage="hide.png" hotimage="hide_pressed.png" pushedimage="hide_pressed.png" disabledimage="hide_disable.png" font="7" textcolor="0xFFFFFFFF" text="HIDE" disabledtextcolor="0xffffffff" hottextcolor="0xFFFFFFFF" pushedtextcolor="0xFFFFFFFF" />
          <Control width="20" />
        </HorizontalLayout>
        <Control />
      </VerticalLayout>
    </VerticalLayout>
  </HorizontalLayout>
</Windows>
)";

const char kFinishPage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Windows>
  <VerticalLayout width="656" height="339" bkimage="finish_bk.png">
    <VerticalLayout>
      <VerticalLayout padding="285,79,0,0" width="84" height="84" bkimage="logo_84_84.png" />
      <VerticalLayout padding="275,18,0,0" width="103" height="26" bkimage="logo_zi.png" />
    </VerticalLayout>
    <Button name="btn_exec" padding="198,32,0,0" width="260" height="40" normalimage="bb_260_40.png" hotimage="bb_260_40_h.png" pushedimage="bb_260_40_h.png" font="8" textcolor="0xFF8BDE7D" text="Start Now" disabledtextcolor="0xFF8BDE7D" />
    <Container height="42" />
  </VerticalLayout>
</Windows>
)";

// The two message boxes differ in size, icon, text and the button row.
std::string messageBox(bool quit) {
  const std::string head = quit ? R"(<Window size="330,180" sizebox="0,0,0,0" mininfo="330,180" maxinfo="330,180" caption="0,0,0,30">)"
                                : R"(<Window size="430,200" sizebox="0,0,0,0" mininfo="330,180" maxinfo="330,180" caption="0,0,0,30">)";
  const std::string root = quit ? R"(<VerticalLayout bkcolor="#FFFFFFFF" inset="1,1,1,1" bordersize="1" bordercolor="0xFFCACACA">)"
                                : R"(<VerticalLayout width="330" height="180" bkcolor="#FFFFFFFF" inset="1,1,1,1" bordersize="1" bordercolor="0xFFCACACA">)";
  const std::string icon = quit ? R"(<Container width="40" />
      <VerticalLayout width="51">
        <Container />
        <Label bkimage="msgWarning.png" height="51" />
        <Container />
      </VerticalLayout>)"
                                : R"(<Container width="49" />
      <VerticalLayout width="49">
        <Container />
        <Label bkimage="warning.png" height="48" />
        <Container />
      </VerticalLayout>)";
  const std::string message = quit ? "Do you want to exit setup now? "
                                   : "The path you selected does not have permission to install the program. Please select the installation path again. ";
  const std::string buttons = quit ? R"(<VerticalLayout height="50">
      <Container height="12" />
      <HorizontalLayout height="27">
        <Container />
        <Button name="btn_ok" textpadding="0,-2,0,0" font="1" normalimage="sho.png" pushedimage="sho.png" hotimage="sho.png" text="yes" textcolor="0xFFC8C8C8" width="67" height="27" />
        <Control width="15" />
        <HorizontalLayout name="hlCancel" width="67">
          <Button name="btn_cancel" textpadding="0,-2,0,0" font="1" normalimage="ok.png" pushedimage="ok_ho.png" hotimage="ok_ho.png" width="67" height="27" text="cancel" textcolor="0xFFFFFFFF" hottextcolor="0xFFFFFFFF" pushedtextcolor="0xFFFFFFFF" />
        </HorizontalLayout>
        <Container width="20" />
      </HorizontalLayout>
    </VerticalLayout>)"
                                   : R"(<VerticalLayout height="48">
      <Container height="12" />
      <HorizontalLayout height="27">
        <Container />
        <Button name="btn_ok" normalimage="ok.png" pushedimage="ok_ho.png" padding="0,-2,0,0" hotimage="ok.png" width="67" height="27" text="ok" textcolor="0xFFFFFFFF" hottextcolor="0xFFFFFFFF" pushedtextcolor="0xFFFFFFFF" />
        <Control width="15" />
        <Container width="20" />
      </HorizontalLayout>
    </VerticalLayout>)";
  return R"(<?xml version="1.0" encoding="utf-8"?>
)" + head + R"(
  <Font id="0" name="Microsoft YaHei" size="13" bold="false" default="true" shared="true" />
  )" + root + R"(
    <HorizontalLayout height="30" bkcolor="0xFF2C8FFF">
      <Label name="lblTitle" textpadding="5,0,0,0" text="" textcolor="0xFFFFFFFF" />
      <HorizontalLayout width="67">
        <Container />
        <Button name="btn_close" width="9" height="7" padding="10,10,10,0" normalimage="close_l.png" hotimage="close_l.png" pushedimage="close_l.png" />
      </HorizontalLayout>
    </HorizontalLayout>
    <Container />
    <HorizontalLayout height="80">
      )" + icon + R"(
      <Container width="10" />
      <Text name="lblMsg" text=")" + message + R"(" textpadding="0,-10,0,0" valign="vcenter" align="left" textcolor="0xFF000000" showhtml="true" />
      <Container width="20" />
    </HorizontalLayout>
    <Container />
    )" + buttons + R"(
  </VerticalLayout>
</Window>
)";
}

std::string licence() {
  std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="770,555">
  <Default name="VScrollBar" shared="true" value="width=&quot;8&quot; showbutton1=&quot;true&quot; showbutton2=&quot;true&quot; button1normalimage=&quot;file='scroll.png' source='0,0,8,8'&quot; button1hotimage=&quot;file='scroll.png' source='0,0,8,8'&quot; button1pushedimage=&quot;file='scroll.png' source='0,0,8,8'&quot; button2normalimage=&quot;file='scroll.png' source='0,42,8,50'&quot; button2hotimage=&quot;file='scroll.png' source='0,42,8,50'&quot; button2pushedimage=&quot;file='scroll.png' source='0,42,8,50'&quot; thumbnormalimage=&quot;file='scroll.png' source='0,8,8,25' corner='5,5,5,5'&quot; thumbhotimage=&quot;file='scroll.png' source='0,8,8,25' corner='5,5,5,5'&quot; thumbpushedimage=&quot;file='scroll.png' source='0,8,8,25' corner='5,5,5,5'&quot;" />
  <VerticalLayout bkcolor="#FFFFFFFF" inset="1,1,1,1" bordersize="1" bordercolor="0xFFCACACA">
    <HorizontalLayout height="32" bkimage="head.png">
      <Label name="lblTitle" textpadding="320,0,0,0" text="License Agreement" textcolor="0xFF000000" />
      <HorizontalLayout width="67">
        <Container />
        <Button name="btn_close" width="14" height="14" padding="8,8,8,0" normalimage="close2.png" hotimage="close2.png" pushedimage="close2.png" />
      </HorizontalLayout>
    </HorizontalLayout>
    <VerticalLayout name="document" padding="10,10,10,10" vscrollbar="true" sepheight="4">
      <Label font="6" height="30" textcolor="#000000" showhtml="true" text="License Agreement" />
      <Label font="6" height="20" textcolor="#000000" showhtml="true" />
)";
  for (int line = 1; line <= 402; ++line) {
    const std::string text = line % 7 == 0 ? "" : "Clause " + std::to_string(line) + ": the licensee may use the software as agreed.";
    xml += R"(      <Label font="0" height="16" textcolor="#000000" showhtml="true" text=")" + text + R"(" />
)";
  }
  xml += R"(    </VerticalLayout>
  </VerticalLayout>
</Window>
)";
  return xml;
}

struct PictureSpec {
  const char* name;
  int width;
  int height;
};

constexpr PictureSpec kPictures[] = {
    {"install_bk.png", 655, 269},   {"finish_bk.png", 655, 339},    {"logo_84_84.png", 84, 84},
    {"logo_zi.png", 103, 26},       {"b_260_42.png", 260, 42},      {"b_260_42_h.png", 260, 42},
    {"bb_260_40.png", 260, 42},     {"bb_260_40_h.png", 260, 42},   {"min.png", 25, 25},
    {"min_h.png", 25, 25},          {"min_p.png", 25, 25},          {"close_n.png", 25, 25},
    {"close_h.png", 25, 25},        {"close_p.png", 25, 25},        {"arrow_down.png", 7, 6},
    {"arrow_down_hover.png", 7, 6}, {"arrow_down_pressed.png", 7, 6}, {"arrow_up.png", 7, 6},
    {"arrow_up_hover.png", 7, 6},   {"arrow_up_pressed.png", 7, 6}, {"pathline.png", 495, 35},
    {"modify.png", 104, 35},        {"modify_pressed.png", 104, 35}, {"process_top.png", 490, 4},
    {"hide.png", 104, 35},          {"hide_pressed.png", 104, 35},  {"hide_disable.png", 104, 36},
    {"close_l.png", 9, 7},          {"msgWarning.png", 51, 51},     {"warning.png", 49, 48},
    {"sho.png", 67, 27},            {"ok.png", 67, 27},             {"ok_ho.png", 67, 27},
    {"head.png", 600, 32},          {"close2.png", 14, 14},
};

std::vector<uint32_t> filled(int width, int height, uint32_t color) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), color);
}

std::string scrollPicture() {
  std::vector<uint32_t> pixels = filled(8, 50, 0);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t color = 0;
      if (y < 8 || y >= 42) color = kScrollArrowColor;
      if (y >= 8 && y < 25) {
        const bool rim = x < 5 && (y < 13 || y >= 20);
        color = rim ? kScrollThumbEdgeColor : kScrollThumbColor;
      }
      pixels[static_cast<size_t>(y) * 8 + static_cast<size_t>(x)] = color;
    }
  }
  return encodePng(8, 50, pixels);
}

}  // namespace

uint32_t fixturePictureColor(std::string_view name) {
  // FNV-1a, so every picture gets its own colour.
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return 0xFF000000u | (hash & 0x00FFFFFFu);
}

std::vector<SkinFile> fixtureSkinFiles() {
  std::vector<SkinFile> files = {
      {"install.xml", kInstall},
      {"configpage.xml", kConfigPage},
      {"installingpage.xml", kInstallingPage},
      {"finishpage.xml", kFinishPage},
      {"msgBox.xml", messageBox(true)},
      {"pathmsgbox.xml", messageBox(false)},
      {"eula.xml", licence()},
      {"scroll.png", scrollPicture()},
  };
  for (const PictureSpec& picture : kPictures) {
    files.push_back({picture.name, solidPng(picture.width, picture.height, fixturePictureColor(picture.name))});
  }
  for (const char* banner : {"bg0.jpg", "bg1.jpg"}) {
    files.push_back({banner, encodeJpeg(656, 325, filled(656, 325, fixturePictureColor(banner)))});
  }
  return files;
}

std::vector<uint8_t> fixtureSkinArchive() { return writeSkinArchive(fixtureSkinFiles()); }
