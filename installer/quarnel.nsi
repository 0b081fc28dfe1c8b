; Windows installer of quarnel: packs a deployed program folder (quarnel.exe beside the Qt
; libraries and translations that windeployqt put there) into quarnel_v{VERSION}_setup.exe.
;   makensis -DVERSION=2.3.1 -DSOURCE=C:\path\to\deployed -DOUTDIR=C:\path\to\out quarnel.nsi
; The operator's own files in the program folder (the three settings files, the value folder,
; lot_numbers.json, the three reference pictures, the macro log, the entry journal) are never
; packed, replaced or removed, so an update keeps every setting and picture the plant made.

Unicode true
; A 64-bit installer for the 64-bit program; it also runs where no 32-bit layer is installed.
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not defined (makensis -DVERSION=x.y.z)"
!endif
!ifndef SOURCE
  !error "SOURCE is not defined (the deployed program folder)"
!endif
!ifndef OUTDIR
  !define OUTDIR "."
!endif

Name "quarnel ${VERSION}"
OutFile "${OUTDIR}\quarnel_v${VERSION}_setup.exe"
InstallDir "$PROGRAMFILES64\quarnel"
InstallDirRegKey HKLM "Software\quarnel" "InstallDir"
; The update check starts this file and ends; the manifest asks for elevation.
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "quarnel"
  SetOutPath "$INSTDIR"
  ; A running copy would keep its files locked.
  nsExec::Exec 'taskkill /IM quarnel.exe /F'
  SetOverwrite on
  File /r /x "*_settings.json" /x "*_settings.json.broken" /x "lot_numbers.json" \
       /x "lot_input.png" /x "first_in.png" /x "alert.png" /x "value" \
       /x "macro_errors.log" /x "macro_errors.log.1" /x "journal" "${SOURCE}\*.*"
  ; The tool writes its settings and lot_numbers.json beside its executable, for every operator
  ; account of the line PC; ordinary users get the right to change files in its folder.
  nsExec::Exec 'icacls "$INSTDIR" /grant *S-1-5-32-545:(OI)(CI)M /T /C /Q'
  WriteRegStr HKLM "Software\quarnel" "InstallDir" "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\quarnel" "DisplayName" "quarnel"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\quarnel" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\quarnel" "UninstallString" '"$INSTDIR\uninstall.exe"'
  CreateShortCut "$DESKTOP\quarnel.lnk" "$INSTDIR\quarnel.exe"
SectionEnd

Section "Uninstall"
  ; Only what the installer brought; the operator's settings, pictures and spec files stay.
  Delete "$INSTDIR\quarnel.exe"
  Delete "$INSTDIR\*.dll"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\networkinformation"
  RMDir /r "$INSTDIR\iconengines"
  Delete "$DESKTOP\quarnel.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\quarnel"
  DeleteRegKey HKLM "Software\quarnel"
SectionEnd
