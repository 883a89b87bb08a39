; Steps shared by the installer and the uninstaller of QuembaBalanca.

; Ends the running copy of the program and waits (up to 15 s) until its
; executable can be written: a process that is ending still holds the file.
!macro EndRunningCopy
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${EXE}'
  Pop $0
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    StrCpy $1 0
    ${Do}
      ClearErrors
      FileOpen $2 "$INSTDIR\${EXE}" a
      ${IfNot} ${Errors}
        FileClose $2
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 60
        ${Break}
      ${EndIf}
      Sleep 250
    ${Loop}
  ${EndIf}
!macroend

!macro ReplaceProgramFiles
  SetOverwrite on
  File /r "${STAGE_DIR}\*.*"
!macroend

!macro RemoveProgramFiles
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\*.dll"
  ; Qt's plug-in folders shipped beside the program.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
!macroend
