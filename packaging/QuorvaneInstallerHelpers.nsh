; What the Quorvane installer and uninstaller do beyond CPack's own steps.
;
; A running Quorvane (the saver, the credits window) holds its program file,
; which then can be neither replaced nor removed: its windows are asked to
; close, as their close box would, and the file is waited for. The settings
; dialog is left open (it would lose what the user typed): while it is open
; its file is replaced, or removed, when Windows starts again.

; The window class of every Quorvane window, and the settings dialog's title.
!define QUORVANE_WINDOW_CLASS "QuorvaneForm"
!define QUORVANE_DIALOG_TITLE "Quorvane Setup"

!macro QuorvaneCloseRunningBody
  StrCpy $R1 0
  StrCpy $R2 0
  next_window:
    FindWindow $R0 "${QUORVANE_WINDOW_CLASS}" "" 0 $R2
    StrCmp $R0 0 windows_done
    StrCpy $R2 $R0
    System::Call 'user32::GetWindowTextW(p $R0, w .R3, i ${NSIS_MAX_STRLEN}) i'
    StrCmp $R3 "${QUORVANE_DIALOG_TITLE}" next_window
    SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    IntOp $R1 $R1 + 1
    Goto next_window
  windows_done:
  ; Each closed program ends at once; its file is free a moment later.
  StrCmp $R1 0 close_done
  StrCpy $R4 0
  wait_free:
    FindWindow $R0 "${QUORVANE_WINDOW_CLASS}" "" 0 0
    StrCmp $R0 0 close_done
    System::Call 'user32::GetWindowTextW(p $R0, w .R3, i ${NSIS_MAX_STRLEN}) i'
    StrCmp $R3 "${QUORVANE_DIALOG_TITLE}" close_done
    IntOp $R4 $R4 + 1
    IntCmp $R4 100 close_done
    Sleep 100
    Goto wait_free
  close_done:
!macroend

; Said when a file could only be scheduled for the next start of Windows: in
; a message, or (silent) by the exit status 3010, "done; a restart is
; needed".
!macro QuorvaneTellRestartBody
  SetRebootFlag true
  IfSilent silent
    MessageBox MB_OK|MB_ICONINFORMATION "Quorvane is in use (its settings are open). Its screen saver file is changed when Windows starts again."
    Goto told
  silent:
    SetErrorLevel 3010
  told:
!macroend

Function QuorvaneCloseRunning
  !insertmacro QuorvaneCloseRunningBody
FunctionEnd
Function un.QuorvaneCloseRunning
  !insertmacro QuorvaneCloseRunningBody
FunctionEnd
Function QuorvaneTellRestart
  !insertmacro QuorvaneTellRestartBody
FunctionEnd
Function un.QuorvaneTellRestart
  !insertmacro QuorvaneTellRestartBody
FunctionEnd

; The Screen Saver setting of the user, where it names Quorvane.scr: a
; setting that names a removed file would leave no saver at all.
Function un.QuorvaneForgetScreenSaver
  ReadRegStr $R0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  StrCpy $R1 $R0 "" -12
  StrCmp $R1 "Quorvane.scr" 0 keep
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  keep:
FunctionEnd
